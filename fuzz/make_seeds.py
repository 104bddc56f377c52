#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Writes the seed inputs of every fuzz target into fuzz/corpus/<target>/.

Each seed is one well-formed session in the layout fuzz_harness.h reads, so
the fuzzers start from the paths a real stream takes. Run it again after
changing the layout; regression inputs (regression-*) are left alone.
"""
import math
import os
import random
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
RAW = 0xFF  # selector byte: the next four bytes are the value

NAMES = ["Type", "OutputScale", "Bitrate", "BigEndian", "SetWavOutShift", "SamplePerBlock",
         "BlockAlign", "swapbyte", "channel", "bitrate", "bandwidth", "HasFrameHeader",
         "paddingByteCount"]


def value(v):
    return bytes([RAW]) + struct.pack("<i", v)


def session(init=(1, 16, 8000), params=(), payloads=(), flags=0):
    out = bytes([flags]) + value(init[0]) + value(init[1]) + value(init[2])
    out += bytes([len(params)])
    for name, v in params:
        out += bytes([NAMES.index(name)]) + value(v)
    for p, control in payloads:
        out += struct.pack("<H", len(p)) + bytes([control]) + p
    return out


def plain(*chunks):
    return [(c, 0) for c in chunks]


# The harness's control bit that puts in and out at odd addresses
# (kCtlOddAddress in fuzz_harness.h).
ODD_ADDRESS = 0x02


def pcm(samples, freq=440.0, rate=8000, amp=12000, channels=1):
    data = b""
    for i in range(samples):
        s = int(amp * math.sin(2 * math.pi * freq * i / rate))
        data += struct.pack("<h", s) * channels
    return data


def noise(n, seed):
    rng = random.Random(seed)
    return bytes(rng.randrange(256) for _ in range(n))


def ms_adpcm_block(align, channels, seed):
    rng = random.Random(seed)
    head = b""
    if channels == 1:
        head = bytes([rng.randrange(7)]) + struct.pack("<hhh", 16 + rng.randrange(500), 0, 0)
    else:
        head = bytes([rng.randrange(7), rng.randrange(7)])
        head += struct.pack("<hhhhhh", 32, 32, 0, 0, 0, 0)
    return head + noise(align - len(head), seed + 1)


def ima_block(channels, nbytes, seed):
    head = struct.pack("<hBB", 0, 0, 0) * channels
    return head + noise(nbytes - len(head), seed)


def adts_frame(length, seed):
    # ADTS header: AAC LC, 16 kHz (index 8), 2 channels, no CRC.
    h = bytearray(7)
    h[0] = 0xFF
    h[1] = 0xF1
    h[2] = (1 << 6) | (8 << 2) | 0
    h[3] = (2 << 6) | ((length >> 11) & 0x3)
    h[4] = (length >> 3) & 0xFF
    h[5] = ((length & 0x7) << 5) | 0x1F
    h[6] = 0xFC
    return bytes(h) + noise(length - 7, seed)


def gsm_frame(seed):
    f = bytearray(noise(33, seed))
    f[0] = 0xD0 | (f[0] & 0x0F)
    return bytes(f)


def adts_frames(path, count):
    """The first count ADTS frames of a committed AAC fixture."""
    data = open(path, "rb").read()
    frames, pos = [], 0
    while pos + 7 <= len(data) and len(frames) < count:
        length = ((data[pos + 3] & 3) << 11) | (data[pos + 4] << 3) | (data[pos + 5] >> 5)
        if data[pos] != 0xFF or length < 7:
            break
        frames.append(data[pos:pos + length])
        pos += length
    return frames


AAC_DATA = os.path.join(HERE, "..", "tests", "data", "aac")

SEEDS = {
    "decoder_aac": [
        session((2, 16, 16000), (), plain(*adts_frames(os.path.join(AAC_DATA, "stereo16k.aac"), 6))),
        session((1, 16, 8000), (), plain(*adts_frames(os.path.join(AAC_DATA, "mono8k.aac"), 6))),
        session((2, 16, 16000), (), plain(open(os.path.join(AAC_DATA, "stereo16k.adif"), "rb").read()[:1200])),
        session((2, 16, 16000), (), plain(adts_frame(200, 1), adts_frame(180, 2))),
        session((2, 16, 16000), (), plain(adts_frame(7, 3), b"", noise(40, 4))),
    ],
    "decoder_acm": [
        session((1, 16, 8000), (), plain(ms_adpcm_block(256, 1, 5), ms_adpcm_block(256, 1, 6))),
        session((2, 16, 22050), (), plain(ms_adpcm_block(512, 2, 7))),
    ],
    "decoder_ms_adpcm": [
        session((1, 16, 8000), (("BlockAlign", 256), ("SamplePerBlock", 500)),
                plain(ms_adpcm_block(256, 1, 8) + ms_adpcm_block(256, 1, 9), noise(100, 10))),
        session((2, 16, 8000), (("BlockAlign", 512),), plain(ms_adpcm_block(512, 2, 11))),
        session((1, 16, 8000), (("BlockAlign", 7),), plain(noise(21, 12))),
    ],
    "decoder_etrovision": [
        session((2, 16, 8000), (), plain(ms_adpcm_block(256, 2, 13) + ms_adpcm_block(256, 2, 14),
                                         noise(255, 15))),
    ],
    "decoder_g711": [
        session((1, 16, 8000), (("Type", 0),), plain(noise(160, 16), noise(1, 17))),
        session((1, 16, 8000), (("Type", 1), ("OutputScale", 8)), plain(noise(160, 18))),
        session((1, 16, 8000), (("Type", 2),), plain(noise(10, 19))),
    ],
    "decoder_g726": [
        session((1, 16, 8000), (("Bitrate", r), ("BigEndian", be)), plain(noise(n, r + be), noise(7, r)))
        for r, be, n in ((16, 1, 40), (24, 0, 60), (32, 1, 80), (40, 0, 100))
    ] + [
        session((1, 16, 8000), (("Bitrate", 32), ("SetWavOutShift", 2)), plain(noise(80, 20))),
    ],
    "decoder_g729": [
        session((1, 16, 8000), (), plain(noise(20, 21), noise(25, 22))),
        session((1, 16, 8000), (("paddingByteCount", 2),), plain(noise(24, 23))),
    ],
    "decoder_amr": [
        session((1, 16, 8000), (("bitrate", 12200),), plain(noise(31, 24), noise(31, 25))),
        session((1, 16, 8000), (("HasFrameHeader", 1),), plain(bytes([0x3C]) + noise(31, 26),
                                                             bytes([0x04]) + noise(12, 27))),
    ],
    "decoder_pcm": [
        session((1, 16, 8000), (), plain(pcm(160))),
        session((1, 16, 8000), (("swapbyte", 1),), plain(pcm(160), noise(5, 28))),
    ],
    "decoder_ima_adpcm": [
        session((1, 16, 8000), (), plain(ima_block(1, 256, 29), ima_block(1, 4, 30))),
        session((2, 16, 8000), (), plain(ima_block(2, 512, 31), noise(13, 32))),
    ],
    "decoder_ima_adpcm_noheader": [
        session((1, 16, 8000), (), plain(noise(128, 33))),
        session((2, 16, 8000), (), plain(noise(64, 34), noise(3, 35))),
    ],
    "decoder_g7221": [
        session((1, 16, 16000), (("bitrate", 24000), ("bandwidth", 7000)), plain(noise(120, 36))),
        session((1, 16, 16000), (("bitrate", 32000), ("bandwidth", 7000)), plain(noise(80, 37))),
        session((1, 16, 32000), (("bitrate", 48000), ("bandwidth", 14000)), plain(noise(120, 38))),
    ],
    "decoder_icantek": [
        session((1, 16, 16000), (), plain(noise(64, 39), noise(3, 40))),
    ],
    "decoder_gsm": [
        session((1, 16, 8000), (), plain(gsm_frame(41), gsm_frame(42), noise(10, 43))),
    ],
    "encoder_g711": [
        session(params=(("Type", 0),), payloads=plain(pcm(160), pcm(3)[:5])),
        session(params=(("Type", 1),), payloads=plain(pcm(160))),
    ],
    "encoder_g726": [
        session(params=(("Bitrate", r), ("BigEndian", be)), payloads=plain(pcm(160), pcm(7)))
        for r, be in ((16, 1), (24, 0), (32, 1), (40, 0))
    ],
    "encoder_g729": [
        session(payloads=plain(pcm(160), pcm(85))),
    ],
    "encoder_pcm": [
        session(payloads=plain(pcm(160), noise(3, 44))),
    ],
    "encoder_ima_adpcm": [
        session(params=(("channel", 1),), payloads=plain(pcm(505), pcm(2))),
        session(params=(("channel", 2),), payloads=plain(pcm(248, channels=2), pcm(9, channels=2))),
    ],
    "encoder_g7221": [
        session(params=(("bitrate", 24000), ("bandwidth", 7000)),
                payloads=plain(pcm(640, rate=16000), pcm(100, rate=16000))),
        session(params=(("bitrate", 48000), ("bandwidth", 14000)),
                payloads=plain(pcm(640, rate=32000))),
    ],
    "encoder_gsm": [
        session(payloads=plain(pcm(160), pcm(10))),
    ],
}


def catalogue_seeds():
    seeds = []
    # Every known packet type (selector = index), looked up, mapped back,
    # copied and read.
    ops = b""
    for i in range(35):
        ops += bytes([0x00, i, 0x02, 0x0B, 0x04, i % 32, 0])
    seeds.append(ops)
    # A built record with parameters, then the look-up back.
    rec = bytes([0x01]) + value(7) + value(16) + value(8000) + value(101) + value(1)
    rec += bytes([0x02, NAMES.index("Bitrate")]) + value(32) + bytes([NAMES.index("BigEndian")]) + value(1)
    seeds.append(rec + bytes([0x02, 0x03, 0x04, 2, 0, 0x07]))
    seeds.append(bytes([0x05]) + value(3) + bytes([0x06, 5]) + b"TALK_" + bytes([0x05]) + value(99))
    return seeds


def api_sequence_seeds():
    seeds = []
    # For every codec value: decoder and encoder created, set, started,
    # fed, read and released.
    for sel in range(14):
        s = bytes([0x01, sel, 0x03]) + value(1) + value(16) + value(8000)
        s += bytes([0x04]) + struct.pack("<H", 64) + bytes([0]) + noise(64, sel)
        s += bytes([0x06, 0x07])
        s += bytes([0x10, sel, 0x13, 0, 0, 0]) + bytes([0x14]) + struct.pack("<H", 320) + bytes([0])
        s += pcm(160) + bytes([0x16, 0x17])
        seeds.append(s)
    return seeds


# The C interface target reads parameter names by kind byte: index << 2
# picks kParamNames[index] (fuzz_harness.h), whose first entries are NAMES.
def c_name(name):
    return bytes([NAMES.index(name) << 2])


def c_convert(op, data, control=0):
    return bytes([op]) + struct.pack("<H", len(data)) + bytes([control]) + data


def c_interface_seeds():
    aac = adts_frames(os.path.join(HERE, "..", "tests", "data", "aac", "mono8k.aac"), 3)
    # Per decoder (index into kCodecValues): the Init format, parameters
    # and two payloads.
    decoders = [
        ((1, 16, 8000), [], aac[:2]),
        ((1, 16, 8000), [], [ms_adpcm_block(256, 1, 1), ms_adpcm_block(256, 1, 2) * 2]),
        ((1, 16, 8000), [("BlockAlign", 256)], [ms_adpcm_block(256, 1, 3), ms_adpcm_block(256, 1, 4) + b"\x01"]),
        ((2, 16, 8000), [], [noise(256, 5), noise(700, 6)]),
        ((1, 16, 8000), [("Type", 0)], [noise(160, 7), noise(3, 8)]),
        ((1, 16, 8000), [("Bitrate", 24), ("BigEndian", 0)], [noise(99, 9), noise(1, 10)]),
        ((1, 16, 8000), [("paddingByteCount", 2)], [noise(24, 11), noise(30, 12)]),
        ((1, 16, 8000), [], [bytes([0x3C]) + noise(31, 13), bytes([0x04]) + noise(12, 14)]),
        ((1, 16, 8000), [("swapbyte", 1)], [noise(100, 15), noise(7, 16)]),
        ((2, 16, 8000), [], [ima_block(2, 256, 17), ima_block(2, 61, 18)]),
        ((1, 16, 8000), [], [noise(64, 19), noise(5, 20)]),
        ((1, 16, 16000), [("bitrate", 24000), ("bandwidth", 7000)], [noise(60, 21), noise(150, 22)]),
        ((1, 16, 8000), [], [noise(64, 23), noise(6, 24)]),
        ((1, 16, 8000), [], [gsm_frame(25), gsm_frame(26)[:20]]),
    ]
    seeds = []
    for sel, (init, params, payloads) in enumerate(decoders):
        s = bytes([0x01, sel])
        for name, v in params:
            s += bytes([0x02]) + c_name(name) + value(v)
        s += bytes([0x03]) + value(init[0]) + value(init[1]) + value(init[2])
        s += c_convert(0x04, payloads[0], 0) + c_convert(0x04, payloads[1], 3)
        s += bytes([0x06, 0x00, 0x07])
        seeds.append(s)
    # Per encoder: parameters, Init, a frame's PCM and a cut one.
    encoders = {4: [("Type", 1)], 5: [("Bitrate", 40)], 6: [], 8: [], 9: [("channel", 2)],
                11: [("bitrate", 32000), ("bandwidth", 7000)], 13: []}
    for sel, params in encoders.items():
        s = bytes([0x10, sel])
        for name, v in params:
            s += bytes([0x12]) + c_name(name) + value(v)
        s += bytes([0x13, 0, 0, 0])
        s += c_convert(0x14, pcm(640, rate=16000), 0) + c_convert(0x14, pcm(161), 5)
        s += bytes([0x16, 0x84, 0x17])
        seeds.append(s)
    # Hostile formats, long and unknown names, handles released out of order.
    s = bytes([0x01, 4, 0x21, 8])
    s += bytes([0x03]) + value(65537) + value(16) + value(8000)
    s += bytes([0x23]) + value(1) + value(24) + value(0)
    s += bytes([0x02, 0xC3]) + value(1) + bytes([0x22, 0x02, 5]) + b"Type\xff" + value(0)
    s += bytes([0x07]) + c_convert(0x24, noise(40, 27), 6) + bytes([0x27])
    seeds.append(s)
    return seeds


def riff_wav(tag, channels, rate, block_align, bits, extra=b"", data=b"", declared=None, fmt_size=None):
    fmt = struct.pack("<HHIIHH", tag, channels, rate, rate * block_align, block_align, bits)
    if extra:
        fmt += struct.pack("<H", len(extra)) + extra
    size = len(fmt) if fmt_size is None else fmt_size
    body = b"WAVE" + b"fmt " + struct.pack("<I", size) + fmt
    body += b"data" + struct.pack("<I", len(data) if declared is None else declared) + data
    return b"RIFF" + struct.pack("<I", len(body)) + body


def tool_readers_seeds():
    """Files for vela-audio's readers, behind the three bytes that pick the
    command line (0: no flags; 1: --codec; 2: --packet-type; 3: --codec
    with --payload-bytes), its codec or type, and the piece seed."""
    seeds = []
    ima = bytes([0x10, 0x00, 0x05, 0x00]) + noise(252, 1)
    seeds.append(bytes([0, 0, 7]) + riff_wav(0x11, 1, 8000, 256, 4, b"\xf9\x01", ima * 3))
    seeds.append(bytes([0, 0, 9]) + riff_wav(0x11, 2, 8000, 512, 4, b"\xf9\x01", ima * 4))
    seeds.append(bytes([0, 0, 3]) + riff_wav(0x01, 1, 8000, 2, 16, b"", pcm(400)))
    seeds.append(bytes([0, 0, 5]) + riff_wav(0x02, 1, 8000, 256, 4, b"\xf4\x01\x07\x00" + noise(28, 2), noise(600, 3)))
    seeds.append(bytes([0, 0, 4]) + riff_wav(0x45, 1, 8000, 1, 3, b"", noise(300, 4)))
    # Hostile headers: a chunk past the end, a fmt chunk too short for its
    # tag, a data size of all ones, block aligns of 0 and past the file.
    seeds.append(bytes([0, 0, 1]) + riff_wav(0x01, 1, 8000, 2, 16, b"", pcm(10), declared=0x7FFFFFF0))
    seeds.append(bytes([0, 0, 2]) + riff_wav(0x11, 1, 8000, 256, 4, b"", ima, fmt_size=12))
    seeds.append(bytes([0, 0, 3]) + riff_wav(0x11, 1, 8000, 256, 4, b"\xf9\x01", ima, declared=0xFFFFFFFF))
    seeds.append(bytes([0, 0, 4]) + riff_wav(0x02, 1, 8000, 0, 4, b"", noise(100, 5)))
    seeds.append(bytes([0, 0, 5]) + riff_wav(0x11, 2, 8000, 60000, 4, b"", ima))
    # ADTS from the test data, whole and cut inside a frame; an .amr file.
    with open(os.path.join(HERE, "..", "tests", "data", "aac", "mono8k.aac"), "rb") as f:
        adts = f.read()
    seeds.append(bytes([0, 0, 11]) + adts[:4000])
    seeds.append(bytes([1, 12, 13]) + adts[:777] + noise(50, 6) + adts[777:1500])
    # ID3v2 in front, an APE tag and ID3v1 at the end, a capture starting
    # inside a frame, a rate change mid-stream.
    id3 = b"ID3\x04\x00\x00\x00\x00\x00\x15" + b"TIT2\x00\x00\x00\x0b\x00\x00\x03camera tag"
    ape_items = struct.pack("<II", 6, 0) + b"Title\x00camera"
    ape = (b"APETAGEX" + struct.pack("<IIII", 2000, len(ape_items) + 32, 1, 0xA0000000) + bytes(8) + ape_items +
           b"APETAGEX" + struct.pack("<IIII", 2000, len(ape_items) + 32, 1, 0x80000000) + bytes(8))
    seeds.append(bytes([0, 0, 19]) + id3 + adts[:1500])
    seeds.append(bytes([1, 12, 21]) + id3 + adts[:1500] + ape + b"TAG" + bytes(125))
    seeds.append(bytes([0, 0, 23]) + adts[300:2500])
    seeds.append(bytes([0, 0, 25]) + adts[:1200] + adts_frame(200, 11) + adts_frame(180, 12))
    # RF64 with its ds64 chunk, and Sun .au in each encoding the tool reads.
    fmt = struct.pack("<HHIIHH", 6, 1, 8000, 8000, 1, 8)
    data = noise(500, 13)
    ds64 = b"ds64" + struct.pack("<IQQQI", 28, 4 + 36 + 24 + 8 + len(data), len(data), len(data), 0)
    seeds.append(bytes([0, 0, 27]) + b"RF64" + b"\xff" * 4 + b"WAVE" + ds64 + b"fmt " + struct.pack("<I", 16) + fmt +
                 b"data" + b"\xff" * 4 + data)
    for encoding, channels in ((1, 1), (27, 2), (3, 2)):
        seeds.append(bytes([0, 0, 29]) + b".snd" + struct.pack(">IIIII", 32, 0xFFFFFFFF, encoding, 8000, channels) +
                     b"note\x00\x00\x00\x00" + noise(640, 14 + encoding))
    amr = b"#!AMR\n"
    for i in range(12):
        amr += bytes([0x3C]) + noise(31, 10 + i)
    amr += bytes([0x44]) + noise(5, 30) + bytes([0x7C])
    seeds.append(bytes([0, 0, 15]) + amr)
    # Raw payloads by codec and packet type.
    seeds.append(bytes([1, 2, 1]) + noise(400, 7))
    seeds.append(bytes([2, 9, 17]) + noise(31 * 5, 8))
    seeds.append(bytes([3, 5, 32]) + noise(200, 9))
    return seeds


def with_odd_addresses(seed):
    """The same session with every payload's control byte asking for odd
    addresses (the payload layout of session())."""
    data = bytearray(seed)
    pos = 1 + 3 * 5
    count = data[pos]
    pos += 1 + count * 6
    while pos + 3 <= len(data):
        length = data[pos] | (data[pos + 1] << 8)
        data[pos + 2] = ODD_ADDRESS
        pos += 3 + length
    return bytes(data)


def main():
    # Each coder's first session once more with its buffers at odd addresses.
    for target in [t for t in SEEDS if t.startswith(("decoder_", "encoder_"))]:
        SEEDS[target].append(with_odd_addresses(SEEDS[target][0]))
    SEEDS["tool_readers"] = tool_readers_seeds()
    SEEDS["catalogue"] = catalogue_seeds()
    SEEDS["api_sequence"] = api_sequence_seeds()
    SEEDS["c_interface"] = c_interface_seeds()
    for target, seeds in SEEDS.items():
        folder = os.path.join(HERE, "corpus", target)
        os.makedirs(folder, exist_ok=True)
        for name in os.listdir(folder):
            if name.startswith("seed-"):
                os.remove(os.path.join(folder, name))
        for i, data in enumerate(seeds):
            with open(os.path.join(folder, "seed-%02d" % i), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
