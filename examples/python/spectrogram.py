#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Decode a camera's audio capture and draw its spectrogram as a PNG.

The picture shows at a glance whether a microphone hums (a bright line at
50 or 60 Hz and its harmonics) or clips (samples stuck at full scale,
counted in the title). The capture is a file of raw payloads of one stream,
named by its packet type:

    spectrogram.py capture.bin --packet-type 0x4003 -o capture.png
"""

import argparse
import sys

import matplotlib

matplotlib.use("Agg")  # files only, no display
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

import velaaudio  # noqa: E402


FULL_SCALE = 32000


def decode_capture(path, packet_type, payload_bytes):
    with open(path, "rb") as f:
        data = f.read()
    with velaaudio.Decoder(packet_type) as decoder:
        if payload_bytes:
            pcm = decoder.decode_many(data[i:i + payload_bytes] for i in range(0, len(data), payload_bytes))
        else:
            pcm = decoder.decode(data)
        return pcm, decoder.sample_rate


def hum_db(mono, rate):
    """How far the strongest mains line (50 or 60 Hz, with its first
    harmonics) stands above the median level of the spectrum, in dB."""
    spectrum = np.abs(np.fft.rfft(mono * np.hanning(len(mono)))) + 1e-9
    freqs = np.fft.rfftfreq(len(mono), 1 / rate)
    floor = np.median(spectrum)
    line = max(spectrum[np.abs(freqs - k * mains) < 2].max(initial=floor)
               for mains in (50, 60) for k in (1, 2, 3))
    return 20 * np.log10(line / floor)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("capture", help="file of raw payloads")
    parser.add_argument("--packet-type", required=True, type=lambda s: int(s, 0),
                        help="packet type announcing the stream (decimal or 0x hex)")
    parser.add_argument("--payload-bytes", type=int, default=0,
                        help="bytes per payload for codecs that take one frame a call (default: the whole file)")
    parser.add_argument("-o", "--out", required=True, help="PNG file to write")
    args = parser.parse_args(argv)

    pcm, rate = decode_capture(args.capture, args.packet_type, args.payload_bytes)
    if len(pcm) == 0:
        sys.exit("%s decodes to no audio" % args.capture)
    mono = pcm.mean(axis=1)
    # At full scale: G.711's largest steps end at 32124 (mu-law) and 32256
    # (A-law), so a clipped input never reaches 32767 after them.
    clipped = float(np.mean(np.abs(pcm.astype(np.int32)) >= FULL_SCALE)) * 100
    hum = hum_db(mono, rate)

    fig, ax = plt.subplots(figsize=(8, 4), dpi=100)
    ax.specgram(mono, NFFT=256, Fs=rate, noverlap=192, cmap="magma", vmin=-40)
    ax.set_xlabel("time (s)")
    ax.set_ylabel("frequency (Hz)")
    ax.set_title("%s: %.1f s at %d Hz, %.2f %% clipped, mains hum %.0f dB above the floor"
                 % (args.capture.rsplit("/", 1)[-1], len(pcm) / rate, rate, clipped, hum), fontsize=9)
    fig.tight_layout()
    fig.savefig(args.out)
    print("%s: %.2f %% clipped, hum %.0f dB -> %s" % (args.capture, clipped, hum, args.out))


if __name__ == "__main__":
    main()
