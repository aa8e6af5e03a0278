extern "C" int nuravo_older_answer() {
    return 42;
}
