"""What reaches a private server's null sink "capture", recorded from its monitor.

A stream of silence keeps playing into the sink, and the recording is waited for until it
grows, so that its time follows wall time (a null sink's monitor starts late otherwise).
"""
import array
import os
import subprocess
import time

from fenu_session import WAIT_S, Failure, wait_until

RATE = 48000
FRAME_BYTES = 4  # 16-bit stereo


class ClientEnded(Failure):
    pass


class Capture:
    def __init__(self, servers, path):
        self.path = path
        self.out = open(path, "wb")
        # What the two clients say, for a recording that does not start.
        self.log_path = path + ".log"
        self._log = open(self.log_path, "w")
        self._feed = open("/dev/zero", "rb")
        self.silence = self.recorder = None
        deadline = time.monotonic() + WAIT_S
        try:
            while True:
                self._start_clients(servers)
                start = self.size()
                try:
                    wait_until("the recording", lambda: self._running() and
                               self.size() > start + RATE * FRAME_BYTES // 10,
                               timeout=max(0.0, deadline - time.monotonic()))
                    return
                except ClientEnded:
                    # A PipeWire session manager that is still settling refuses a new
                    # stream ("Input/Output error"): the two start again while time is left.
                    self._stop_clients()
                    if time.monotonic() > deadline:
                        raise
        except BaseException:
            self.stop()  # the caller gets no object to stop
            raise

    def _start_clients(self, servers):
        self.silence = subprocess.Popen(
            ["pacat", "--raw", "--format=s16le", "--rate=%d" % RATE, "--channels=2",
             "--latency-msec=20", "-d", "capture"],
            stdin=self._feed, env=servers.env, stdout=subprocess.DEVNULL, stderr=self._log)
        self.recorder = subprocess.Popen(
            ["parec", "-d", "capture.monitor", "--raw", "--format=s16le",
             "--rate=%d" % RATE, "--channels=2", "--latency-msec=10"],
            stdout=self.out, env=servers.env, stderr=self._log)

    def _stop_clients(self):
        for process in (self.recorder, self.silence):
            if process and process.poll() is None:
                process.kill()
            if process:
                process.wait()

    def _running(self):
        for name, process in (("parec", self.recorder), ("pacat", self.silence)):
            if process.poll() is not None:
                self._log.flush()
                with open(self.log_path) as f:
                    said = " ".join(f.read().split())
                raise ClientEnded("%s ended with %d: %s" % (name, process.returncode, said))
        return True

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
        self._stop_clients()
        self._log.close()
        self.out.close()
        self._feed.close()
