#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""The Python module's cost over C++: the time per decode call of a 160-byte
G.711 payload and the throughput of 1 MiB buffers, from Python (velaaudio)
and from C++ through the same C interface calls (vela_bench's
BM_CInterfaceG711Decode* rows in RESULTS.json); and how much four threads,
each with its own decoder, gain over one, which shows that the module lets
go of the GIL while it decodes.

  usage: python_bench.py RESULTS.json [--repetitions N]

Needs velaaudio importable (the bench build's python folder on PYTHONPATH).
"""

import argparse
import json
import statistics
import threading
import time

import numpy as np

import velaaudio

GOAL_NS = 2000  # at most 2 us a call above C++


def cpp_ns(results, name):
    """The median CPU time per iteration of a vela_bench row, in ns."""
    with open(results) as f:
        data = json.load(f)
    scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
    medians, runs = [], []
    for b in data.get("benchmarks", []):
        if b.get("run_name", b["name"]) != name or b.get("error_occurred"):
            continue
        ns = b["cpu_time"] * scale[b.get("time_unit", "ns")]
        if b.get("run_type") == "aggregate":
            if b.get("aggregate_name") == "median":
                medians.append(ns)
        else:
            runs.append(ns)
    if medians:
        return medians[0]
    return statistics.median(runs) if runs else None


def per_call_ns(call, args, calls, repetitions):
    times = []
    for _ in range(repetitions):
        start = time.process_time_ns()
        for a in args * (calls // len(args)):
            call(a)
        times.append((time.process_time_ns() - start) / calls)
    return statistics.median(times)


def alaw(n, seed=1):
    rng = np.random.default_rng(seed)
    t = np.arange(n) / 8000
    pcm = (8000 * np.sin(2 * np.pi * 200 * t) * (0.5 + 0.5 * np.sin(2 * np.pi * 3 * t))
           + 300 * rng.standard_normal(n)).astype(np.int16)
    with velaaudio.Encoder(talk="TALK_AUDIO_G711_ALAW") as encoder:
        return encoder.encode(pcm)


def threads_speedup(repetitions):
    """Four threads, each decoding G.726 at 32 kbit/s with its own decoder,
    against one thread doing a quarter of the work: the best of several
    rounds of each, as wall-clock throughput."""
    with velaaudio.Encoder(talk="TALK_AUDIO_G726_32_B") as encoder:
        payload = encoder.encode(np.frombuffer(alaw(1 << 18) * 2, np.uint8).astype(np.int16) * 64)
    rounds = 4

    def work():
        with velaaudio.Decoder(0x1003) as decoder:
            for _ in range(rounds):
                decoder.decode(payload)

    def timed(threads):
        workers = [threading.Thread(target=work) for _ in range(threads)]
        start = time.perf_counter()
        for w in workers:
            w.start()
        for w in workers:
            w.join()
        return time.perf_counter() - start

    one = min(timed(1) for _ in range(repetitions))
    four = min(timed(4) for _ in range(repetitions))
    return 4 * one / four, len(payload) * rounds / one


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("results")
    parser.add_argument("--repetitions", type=int, default=9)
    args = parser.parse_args()
    reps = args.repetitions

    payloads = [alaw(160 * 50)[i:i + 160] for i in range(0, 160 * 50, 160)]
    # Two 1 MiB buffers in turn, as the C++ row steps through its input.
    stream = alaw(2 << 20)
    big = [stream[:1 << 20], stream[1 << 20:]]
    with velaaudio.Decoder(0x4003) as decoder:
        small_py = per_call_ns(decoder.decode, payloads, 100_000, reps)
        big_py = per_call_ns(decoder.decode, big, 40, reps)
        many_py = per_call_ns(decoder.decode_many, [payloads], 2_000, reps) / len(payloads)
    small_cpp = cpp_ns(args.results, "BM_CInterfaceG711Decode160")
    big_cpp = cpp_ns(args.results, "BM_CInterfaceG711Decode1MiB")
    speedup, g726_rate = threads_speedup(max(3, reps // 2))

    print()
    print("Python module (velaaudio) against C++ through the same C interface calls, G.711 A-law decode")
    print("%-34s %14s %14s %14s" % ("", "Python", "C++", "difference"))
    if small_cpp is not None:
        extra = small_py - small_cpp
        verdict = "ok" if extra <= GOAL_NS else "ABOVE"
        print("%-34s %11.2f us %11.2f us %+11.2f us   goal <= %.0f us: %s"
              % ("160-byte payload, per call", small_py / 1e3, small_cpp / 1e3, extra / 1e3, GOAL_NS / 1e3, verdict))
        print("%-34s %11.2f us %11.2f us %+11.2f us"
              % ("  the same through decode_many", many_py / 1e3, small_cpp / 1e3, (many_py - small_cpp) / 1e3))
    else:
        print("%-34s %11.2f us   (no BM_CInterfaceG711Decode160 row in %s)" % ("160-byte payload, per call",
                                                                                small_py / 1e3, args.results))
    mib = 1 << 20
    if big_cpp is not None:
        print("%-34s %9.0f MB/s %9.0f MB/s %13.0f %%   of the C++ throughput"
              % ("1 MiB buffer, input throughput", mib / big_py * 1e3, mib / big_cpp * 1e3, 100 * big_cpp / big_py))
    else:
        print("%-34s %9.0f MB/s" % ("1 MiB buffer, input throughput", mib / big_py * 1e3))
    print("4 threads against 1, a G.726 32 kbit/s decoder each (1 thread: %.0f MB/s): %.2fx"
          % (g726_rate / 1e6, speedup))


if __name__ == "__main__":
    main()
