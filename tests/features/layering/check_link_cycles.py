#!/usr/bin/env python3
"""Fails on a link cycle between the application's own targets.

Reads the link graph that the build writes at configure time (one
"target: linked targets" a line, every target below src/) and prints each
cycle it finds, such as a feature that links the shell which links it back.
Static libraries link in a cycle without complaint, so nothing else would
notice one.
"""
import sys


def read_graph(path):
    graph = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            if ":" not in line:
                continue
            target, deps = line.split(":", 1)
            graph[target.strip()] = deps.split()
    return graph


def cycles(graph):
    """One cycle a strongly connected group of targets, as a path."""
    found = []
    state = {}  # 1: on the current path, 2: done
    path = []

    def visit(node):
        state[node] = 1
        path.append(node)
        for dep in sorted(graph.get(node, [])):
            if state.get(dep) == 1:
                found.append(path[path.index(dep):] + [dep])
            elif dep not in state:
                visit(dep)
        path.pop()
        state[node] = 2

    for node in sorted(graph):
        if node not in state:
            visit(node)
    return found


def main(path):
    found = cycles(read_graph(path))
    for cycle in found:
        print("link cycle: " + " -> ".join(cycle))
    return 1 if found else 0


if __name__ == "__main__":
    sys.setrecursionlimit(10000)
    sys.exit(main(sys.argv[1]))
