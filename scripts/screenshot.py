"""Starts the program on a virtual display, waits for the page's load event and saves a screenshot."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
os.environ["LIRVA_BINARY"] = os.path.abspath(sys.argv[1])
import lirva_driver  # noqa: E402

lirva_driver.BINARY = os.environ["LIRVA_BINARY"]
out = os.path.abspath(sys.argv[2])
os.makedirs(os.path.dirname(out), exist_ok=True)
with lirva_driver.Display() as display:
    profile = lirva_driver.Profile(display)
    session = lirva_driver.Session(profile, sys.argv[3:])
    try:
        session.wait_loaded()
        session.screenshot(out)
    finally:
        session.close()
        profile.cleanup()
print(f"Lirva ran on a virtual display; screenshot of its window: {out}")
