"""Runs a test binary that dumps files with the listing the program made of each, decodes every
file with an independent decoder and compares the two listings line by line.

Shared by the decoders' "--run" modes; standard library only.
"""

import os
import subprocess
import sys
import tempfile


def compare_dumps(binary, pattern, minimum, env_var, extension, what, decode_file, fault,
                  encoding=None, extra_check=None):
    """Returns the exit status: 0 when every listing agrees and at least `minimum` files came."""
    failures = 0
    with tempfile.TemporaryDirectory(prefix=extension.strip(".") + "-dump-") as folder:
        env = dict(os.environ, **{env_var: folder})
        result = subprocess.run([binary, "--gtest_filter=" + pattern], env=env,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        if result.returncode != 0:
            sys.stdout.write(result.stdout.decode("utf-8", "replace"))
            print("the test binary failed (exit %d)" % result.returncode)
            return 1
        names = sorted(n for n in os.listdir(folder) if n.endswith(extension))
        for name in names:
            path = os.path.join(folder, name)
            try:
                listing = decode_file(path)
            except fault as error:
                print("%s: %s" % (name, error))
                failures += 1
                continue
            with open(path[:-len(extension)] + ".lst", "r", encoding=encoding) as f:
                printed = f.read()
            if printed != listing:
                mine, theirs = listing.splitlines(), printed.splitlines()
                for i in range(max(len(mine), len(theirs))):
                    a = mine[i] if i < len(mine) else "<none>"
                    b = theirs[i] if i < len(theirs) else "<none>"
                    if a != b:
                        print("%s: line %d differs\n  decoder: %s\n  test:    %s" % (name, i + 1, a[:200], b[:200]))
                        break
                failures += 1
        if extra_check and names:
            failures += extra_check(folder, names)
        print("%d %s checked, %d faults" % (len(names), what, failures))
        if len(names) < minimum:
            print("expected at least %d %s" % (minimum, what))
            return 1
    return 1 if failures else 0
