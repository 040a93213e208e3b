"""Long fits release the GIL and stop on KeyboardInterrupt."""

import contextlib
import faulthandler
import os
import signal
import threading
import time

import pytest
from conftest import counts_of

import talven

# Runs that take far longer than any test may (hours on one thread), so that
# only an interrupt ends them: many random starts, or many bootstrap tables.
LONG_RUNS = {
    "starts": dict(classes=range(1, 6), starts=1_000_000, threads=1),
    "bootstrap": dict(classes=range(1, 6), bootstrap=1_000_000, threads=1),
}

# A fit that does not stop on the interrupt would hold the test run for
# hours: past this many seconds the run ends, with the traceback of every
# thread, instead. (faulthandler's own thread needs no GIL, so it ends a run
# that holds the GIL too.)
HANG_GUARD_SECONDS = 60


@pytest.fixture
def guard_against_hanging(capfd):
    """A context that ends the run when it lasts longer than the guard; the
    tracebacks go to the terminal's standard error, not to the capture."""

    @contextlib.contextmanager
    def guard():
        with capfd.disabled():
            stderr = os.dup(2)
        faulthandler.dump_traceback_later(HANG_GUARD_SECONDS, exit=True, file=stderr)
        try:
            yield
        finally:
            faulthandler.cancel_dump_traceback_later()
            os.close(stderr)

    return guard


@pytest.fixture
def interrupts():
    """A context in which SIGINT is sent to the process every half second
    until it ends, the first raising KeyboardInterrupt and the rest ignored:
    an interrupt that comes before the fit could see it (or one the fit
    misses) cannot leave the test waiting for the guard, and none comes
    after the test."""

    @contextlib.contextmanager
    def sending():
        raised = []

        def once(signum, frame):
            if not raised:
                raised.append(signum)
                raise KeyboardInterrupt

        done = threading.Event()

        def send():
            while not done.wait(0.5):
                os.kill(os.getpid(), signal.SIGINT)

        previous = signal.signal(signal.SIGINT, once)
        sender = threading.Thread(target=send)
        sender.start()
        try:
            yield
        finally:
            done.set()
            sender.join()
            # A signal sent last is taken by `once` before the handler goes.
            time.sleep(0.05)
            signal.signal(signal.SIGINT, previous)

    return sending


@pytest.mark.parametrize("choices", LONG_RUNS.values(), ids=LONG_RUNS.keys())
def test_keyboard_interrupt_stops_a_long_fit(choices, guard_against_hanging, interrupts):
    data = counts_of("twelve_items.dat")
    with guard_against_hanging(), interrupts():
        with pytest.raises(KeyboardInterrupt):
            talven.fit(data, **choices)
    # Nothing of the stopped analysis is left behind: the next fit runs.
    assert talven.fit(data, classes=2)[0].status == "converged"


def test_other_threads_run_while_a_fit_runs(guard_against_hanging):
    # This thread counts in steps of a millisecond while another fits (for
    # about a second). With the GIL held for the whole fit it could count
    # only before and after, a step or two as the threads take turns.
    ticks = [0]
    counted = []

    def long_fit():
        before = ticks[0]
        fits = talven.fit(counts_of("example.dat"), bootstrap=500, threads=1)
        counted.append((ticks[0] - before, fits))

    fitting = threading.Thread(target=long_fit)
    with guard_against_hanging():
        fitting.start()
        while fitting.is_alive():
            ticks[0] += 1
            time.sleep(0.001)
        fitting.join()
    ((meanwhile, fits),) = counted
    assert meanwhile >= 10
    assert fits.of(2).bootstrap["replicates"] == 500
