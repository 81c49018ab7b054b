"""Batches of books for the import's tests and benchmark."""

import os
import random

MIB = 1 << 20


def book_batch(folder, count, low, high, seed=20):
    """`count` book files of `low` to `high` bytes in `folder`, each its own content: a distinct head, the
    rest a hole in the file, so a gigabyte of books costs the disk almost nothing. Answers their paths in
    the order they are to be handed over."""
    os.makedirs(folder, exist_ok=True)
    sizes = random.Random(seed).choices(range(low, high + 1), k=count)
    paths = []
    for index, size in enumerate(sizes):
        path = os.path.join(folder, f"Comic {index:03}.cbz")
        with open(path, "wb") as f:
            f.write(f"book {index} of {count}, seed {seed}".encode())
            f.truncate(size)
        paths.append(path)
    return paths
