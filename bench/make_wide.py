#!/usr/bin/env python3
"""Make the wide libraries for bench/run: one folder of many files, one folder of many
sub-folders (each holding one track). Deterministic; an existing library is kept.

make_wide.py DIR
"""
import os, sys


def files(root, count):
    if os.path.isdir(root):
        return
    os.makedirs(root)
    # Names are created in a scrambled order so that neither the listing nor the names
    # arrive sorted.
    for i in range(count):
        n = (i * 7919) % count
        ext = "ogg" if n % 3 == 0 else "mp3"
        open(os.path.join(root, "%06d Track number %d.%s" % (n, n, ext)), "wb").close()


def tree(root, count):
    if os.path.isdir(root):
        return
    os.makedirs(root)
    for i in range(count):
        folder = os.path.join(root, "Folder %05d" % ((i * 7919) % count))
        os.mkdir(folder)
        open(os.path.join(folder, "01 Track.mp3"), "wb").close()


def main():
    base = sys.argv[1]
    files(os.path.join(base, "wide-folder"), 100000)
    files(os.path.join(base, "wide-folder-50000"), 50000)
    tree(os.path.join(base, "wide-tree"), 20000)
    # The 100,000-file folder is also counted under its size, for the callgrind pair.
    link = os.path.join(base, "wide-folder-100000")
    if not os.path.lexists(link):
        os.symlink("wide-folder", link)


if __name__ == "__main__":
    main()
