# Instruments everything built in this tree for fuzzing: AddressSanitizer,
# UBSan (every finding fatal) and libFuzzer's coverage. UBSan's "function"
# check is left out (clang 14 cannot build it beside the coverage in
# coroutine code) and so is "vptr" (Qt itself is not built with it). Line
# tables are all a finding's stack needs, at a fraction of full debug info.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "NURAVO_FUZZ needs clang; scripts/fuzz.sh configures a build with clang-14")
endif()
add_compile_options(-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize=function,vptr
                    -fno-sanitize-recover=all -fno-omit-frame-pointer -gline-tables-only -O1)
add_link_options(-fsanitize=address,undefined)
