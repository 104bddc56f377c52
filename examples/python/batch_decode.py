#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Decode a folder of camera captures to WAV files in parallel processes.

Each capture is a file of raw payloads whose name carries its packet type
(gate-1.0x4003.bin), or every file takes --packet-type. One WAV per capture
goes to the output folder:

    batch_decode.py captures/ wav/ --workers 4
"""

import argparse
import concurrent.futures
import os
import re
import sys
import wave

import velaaudio

TYPE_IN_NAME = re.compile(r"\.(0x[0-9a-fA-F]+)\.[^.]+$")


def decode_one(path, out_dir, packet_type):
    """Runs in a worker process: one capture to one WAV file."""
    match = TYPE_IN_NAME.search(path)
    if match:
        packet_type = int(match.group(1), 16)
    if packet_type is None:
        raise ValueError("%s: no packet type in the name and no --packet-type" % path)
    with open(path, "rb") as f:
        payload = f.read()
    with velaaudio.Decoder(packet_type) as decoder:
        pcm = decoder.decode(payload)
        rate = decoder.sample_rate
    name = os.path.splitext(os.path.basename(path))[0] + ".wav"
    target = os.path.join(out_dir, name)
    with wave.open(target, "wb") as w:
        w.setnchannels(pcm.shape[1])
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(pcm.astype("<i2").tobytes())
    return path, target, len(pcm) / rate


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("captures", help="folder of capture files")
    parser.add_argument("out", help="folder for the WAV files")
    parser.add_argument("--packet-type", type=lambda s: int(s, 0), help="packet type of every capture")
    parser.add_argument("--workers", type=int, default=os.cpu_count(), help="worker processes")
    args = parser.parse_args(argv)

    os.makedirs(args.out, exist_ok=True)
    paths = sorted(os.path.join(args.captures, n) for n in os.listdir(args.captures)
                   if os.path.isfile(os.path.join(args.captures, n)))
    failed = 0
    with concurrent.futures.ProcessPoolExecutor(max_workers=args.workers) as pool:
        jobs = [pool.submit(decode_one, p, args.out, args.packet_type) for p in paths]
        for job in jobs:
            try:
                path, target, seconds = job.result()
                print("%s -> %s (%.2f s)" % (path, target, seconds))
            except (velaaudio.Error, ValueError, OSError) as error:
                print("error: %s" % error, file=sys.stderr)
                failed += 1
    print("%d of %d captures decoded" % (len(paths) - failed, len(paths)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
