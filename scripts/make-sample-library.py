#!/usr/bin/env python3
"""Makes Velmora's small sample library: a few artists and albums of tiny files.

Usage: make-sample-library.py FOLDER

FOLDER must not exist yet. The files are a few bytes each (not real audio): the mirror only
looks at names. Names in several scripts show that the walk passes them through unchanged.
"""

import os
import sys

# artist -> album -> files. Covers, notes and a playlist of the source show the filter at work.
LIBRARY = {
    "Björk": {
        "Homogenic": ["01 Hunter.mp3", "02 Jóga.mp3", "03 Unravel.mp3", "cover.jpg"],
        "Vespertine": ["01 Hidden Place.ogg", "02 Cocoon.ogg", "notes.txt"],
    },
    "Sigur Rós": {
        "Ágætis byrjun": ["01 Intro.mp3", "02 Svefn-g-englar.mp3", "03 Starálfur.mp3"],
        "( )": ["01 Untitled 1.OGG", "02 Untitled 2.ogg"],
    },
    "坂本龍一": {
        "音楽図鑑": ["01 Tibetan Dance.mp3", "02 Etude.mp3", "folder.jpg"],
    },
    "Mötley Ensemble": {
        "Live": {
            "Disc 1": ["01 Opening.mp3", "02 Encore.flac"],
            "Disc 2": ["01 Finale.mp3"],
        },
        "Artwork only": ["front.png", "back.png"],
    },
}


def make(folder, tree):
    """Makes `folder` (bytes) holding `tree`; names are written as UTF-8 whatever the locale."""
    os.makedirs(folder)
    if isinstance(tree, list):
        for name in tree:
            with open(os.path.join(folder, name.encode("utf-8")), "wb") as f:
                f.write(b"sample\n")
        return
    for name, sub in tree.items():
        make(os.path.join(folder, name.encode("utf-8")), sub)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__.strip().splitlines()[2])
    root = sys.argv[1]
    if os.path.exists(root):
        sys.exit(f"make-sample-library.py: {root} exists already")
    make(os.fsencode(root), LIBRARY)


if __name__ == "__main__":
    main()
