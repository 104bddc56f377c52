# SPDX-License-Identifier: Apache-2.0
"""The GIL released during calls, coders in threads, and no leak per call.
How much faster several threads are is measured by make bench, not here."""

import os
import threading

import numpy as np
import pytest

import velaaudio
from conftest import speech_like


def busy_seen(coder, call, big):
    """Runs call(big) over and over in a thread and tries the same coder
    from this thread meanwhile. The claim the coder holds during a call is
    taken and given back while the GIL is held, so this thread can see it
    only if the call runs without the GIL. True once it was seen."""
    stop = threading.Event()
    errors = []

    def worker():
        try:
            while not stop.is_set():
                call(big)
        except velaaudio.Error as error:  # pragma: no cover - reported below
            errors.append(error)

    thread = threading.Thread(target=worker)
    thread.start()
    seen = False
    try:
        for _ in range(2_000_000):
            try:
                call(big[:2])
            except velaaudio.Error as error:
                assert "in use by another thread" in str(error)
                seen = True
                break
    finally:
        stop.set()
        thread.join()
    assert not errors, errors
    return seen


def test_decode_runs_without_the_gil():
    with velaaudio.Decoder(0x1003) as decoder:
        assert busy_seen(decoder, decoder.decode, bytes(2_000_000))


def test_encode_runs_without_the_gil():
    with velaaudio.Encoder(talk="TALK_AUDIO_G726_32_B") as encoder:
        assert busy_seen(encoder, encoder.encode, np.zeros(2_000_000, np.int16))


def test_four_threads_each_with_a_decoder_give_the_arrays_of_one():
    with velaaudio.Encoder(talk="TALK_AUDIO_G726_32_B") as encoder:
        payloads = [encoder.encode(c) for c in np.array_split(speech_like(8000, 2.0), 100)]
    with velaaudio.Decoder(0x1003) as decoder:
        expected = decoder.decode_many(payloads)
    results = [None] * 4
    start = threading.Barrier(4)

    def worker(k):
        with velaaudio.Decoder(0x1003) as own:
            start.wait()
            results[k] = np.concatenate([own.decode(p) for p in payloads])

    threads = [threading.Thread(target=worker, args=(k,)) for k in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for result in results:
        np.testing.assert_array_equal(result, expected)


def rss_bytes():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * 4096


@pytest.mark.skipif(not os.path.exists("/proc/self/statm"), reason="needs /proc")
@pytest.mark.skipif(bool(os.environ.get("VELA_PYTEST_ASAN")), reason="AddressSanitizer holds freed blocks back")
def test_memory_stays_flat_over_100000_decodes():
    payload = bytes(range(160))
    with velaaudio.Decoder(0x4003) as decoder, velaaudio.Encoder(talk="TALK_AUDIO_G711_ALAW") as encoder:
        pcm = decoder.decode(payload)
        for _ in range(10_000):  # the allocator's pools settle first
            decoder.decode(payload)
        before = rss_bytes()
        for _ in range(100_000):
            decoder.decode(payload)
        for _ in range(10_000):
            decoder.decode_many([payload, payload])
            encoder.encode(pcm)
        grown = rss_bytes() - before
    # 100,000 leaked arrays of 320 bytes would be 32 MB.
    assert grown < 2 * 1024 * 1024, "grew by %d bytes" % grown
