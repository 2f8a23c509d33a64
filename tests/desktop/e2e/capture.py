"""What reaches a private server's null sink "capture", recorded from its monitor.

A stream of silence keeps playing into the sink, and the recording is waited for until it
grows, so that its time follows wall time (a null sink's monitor starts late otherwise).
"""
import array
import os
import subprocess

from fenu_session import wait_until

RATE = 48000
FRAME_BYTES = 4  # 16-bit stereo


class Capture:
    def __init__(self, servers, path):
        self.path = path
        self.out = open(path, "wb")
        self._feed = open("/dev/zero", "rb")
        self.silence = subprocess.Popen(
            ["pacat", "--raw", "--format=s16le", "--rate=%d" % RATE, "--channels=2",
             "--latency-msec=20", "-d", "capture"],
            stdin=self._feed, env=servers.env, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        self.recorder = subprocess.Popen(
            ["parec", "-d", "capture.monitor", "--raw", "--format=s16le",
             "--rate=%d" % RATE, "--channels=2", "--latency-msec=10"],
            stdout=self.out, env=servers.env, stderr=subprocess.DEVNULL)
        start = self.size()
        try:
            wait_until("the recording", lambda: self.size() > start + RATE * FRAME_BYTES // 10)
        except BaseException:
            self.stop()
            raise

    def size(self):
        return os.path.getsize(self.path)

    def peak_since(self, offset):
        with open(self.path, "rb") as f:
            f.seek(offset - offset % FRAME_BYTES)
            samples = array.array("h")
            samples.frombytes(f.read())
        return max((abs(s) for s in samples), default=0)

    def silent_for(self, seconds):
        """The last seconds of the recording are exact silence."""
        length = int(seconds * RATE) * FRAME_BYTES
        size = self.size()
        return size >= length and self.peak_since(size - length) == 0

    def wait_heard(self, what, offset, level=1000):
        return wait_until(what, lambda: self.peak_since(offset) >= level)

    def stop(self):
        for process in (self.recorder, self.silence):
            if process.poll() is None:
                process.kill()
                process.wait()
        self.out.close()
        self._feed.close()
