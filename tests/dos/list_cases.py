"""Prints the test classes of each test file given, one `file class` a
line, as the unittest loader finds them: CTest runs each class as a test of
its own, side by side with the others."""
import importlib
import pathlib
import sys
import unittest


def classes(suite):
    for test in suite:
        if isinstance(test, unittest.TestSuite):
            yield from classes(test)
        else:
            yield type(test).__name__


def main():
    sys.path.insert(0, str(pathlib.Path(__file__).parent))
    for path in sys.argv[1:]:
        module = importlib.import_module(pathlib.Path(path).stem)
        suite = unittest.defaultTestLoader.loadTestsFromModule(module)
        for name in dict.fromkeys(classes(suite)):
            print(pathlib.Path(path).stem, name)


if __name__ == "__main__":
    main()
