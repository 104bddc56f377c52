# SPDX-License-Identifier: Apache-2.0
"""Decodes against other programs: the library's own C++ host (vela-audio),
the spandsp G.726 vectors, and sox's and FFmpeg's decodes of files they
make themselves."""

import os
import struct

import numpy as np
import pytest

import velaaudio
from conftest import DATA_DIR, need, need_coder, run, speech_like


def write_wav(path, pcm, rate):
    data = pcm.astype("<i2").tobytes()
    channels = pcm.shape[1]
    header = struct.pack("<4sI4s4sIHHIIHH4sI", b"RIFF", 36 + len(data), b"WAVE", b"fmt ", 16, 1, channels, rate,
                         rate * 2 * channels, 2 * channels, 16, b"data", len(data))
    with open(path, "wb") as f:
        f.write(header + data)


def wav_chunks(path):
    """The fmt fields and the data chunk of a WAV file of any format."""
    with open(path, "rb") as f:
        blob = f.read()
    assert blob[:4] == b"RIFF" and blob[8:12] == b"WAVE"
    at, fmt, data = 12, None, None
    while at + 8 <= len(blob):
        tag, size = struct.unpack_from("<4sI", blob, at)
        body = blob[at + 8:at + 8 + size]
        if tag == b"fmt ":
            fmt = struct.unpack_from("<HHIIHH", body)
        elif tag == b"data":
            data = body
        at += 8 + size + (size & 1)
    return fmt, data


def s16(path):
    with open(path, "rb") as f:
        return np.frombuffer(f.read(), "<i2")


# Packet types and payloads through both hosts: random bytes (every decoder
# is safe on any input and both must agree on it) in the payload length the
# tool is told.
TOOL_CASES = [
    (0x4003, 160), (0x4000, 160), (0x4006, 160), (0x1003, 80), (0x1002, 60), (0x1006, 40), (0x100A, 100),
    (0x1011, 60), (0x4009, 80), (0x1005, 256), (0xA016, 320), (0x3005, 160),
]


@pytest.mark.parametrize("packet_type, payload_bytes", TOOL_CASES, ids=lambda v: "%#x" % v if v > 400 else str(v))
def test_decodes_equal_the_cpp_host_byte_for_byte(tool, tmp_path, packet_type, payload_bytes):
    payloads = [np.random.default_rng(packet_type + i).integers(0, 256, payload_bytes, np.uint8).tobytes()
                for i in range(8)]
    (tmp_path / "in.bin").write_bytes(b"".join(payloads))
    run(tool, "decode", "--quiet", "--raw", "--packet-type", hex(packet_type), "--payload-bytes", str(payload_bytes),
        str(tmp_path / "in.bin"), str(tmp_path / "tool.raw"))
    with velaaudio.Decoder(packet_type) as decoder:
        ours = decoder.decode_many(payloads)
    reference = (tmp_path / "tool.raw").read_bytes()
    if decoder.bits_per_sample == 8:
        # The tool writes 8-bit PCM as the decoder gives it; the module widens it.
        reference = ((np.frombuffer(reference, np.uint8).astype(np.int16) - 128) * 256).astype("<i2").tobytes()
    assert ours.astype("<i2").tobytes() == reference


def pack_g726(codes, bits, big_endian):
    """G.726 codes packed as RFC 3551 does (first code in the low bits) or
    the other way (first code in the high bits), in groups of whole bytes."""
    per_group = 8 // bits if bits in (2, 4) else 8
    group_bits = per_group * bits
    out = bytearray()
    for g in range(0, len(codes), per_group):
        value = 0
        for k, code in enumerate(codes[g:g + per_group]):
            value |= int(code) << (group_bits - (k + 1) * bits if big_endian else k * bits)
        out += value.to_bytes(group_bits // 8, "big" if big_endian else "little")
    return bytes(out)


@pytest.mark.parametrize("rate", [16, 24, 32, 40])
@pytest.mark.parametrize("big_endian", [0, 1])
def test_g726_decodes_as_the_spandsp_vectors(rate, big_endian):
    with open(os.path.join(DATA_DIR, "g726", "codes_%d.bin" % rate), "rb") as f:
        codes = np.frombuffer(f.read(), np.uint8)
    expected = s16(os.path.join(DATA_DIR, "g726", "decoded_%d.raw" % rate))
    with velaaudio.Decoder(codec="g726", params={"Bitrate": rate, "BigEndian": big_endian}) as decoder:
        np.testing.assert_array_equal(decoder.decode(pack_g726(codes, rate // 8, big_endian))[:, 0], expected)


@pytest.mark.parametrize("encoding, packet_type", [("a-law", 0x4003), ("u-law", 0x4000)])
def test_g711_decodes_as_sox_does(tmp_path, encoding, packet_type):
    need("sox")
    write_wav(tmp_path / "in.wav", speech_like(8000, 0.5), 8000)
    run("sox", str(tmp_path / "in.wav"), "-t", "raw", "-e", encoding, "-b", "8", str(tmp_path / "g711.raw"))
    run("sox", "-t", "raw", "-r", "8000", "-c", "1", "-e", encoding, "-b", "8", str(tmp_path / "g711.raw"),
        "-t", "raw", "-e", "signed", "-b", "16", "-L", str(tmp_path / "sox.raw"))
    with velaaudio.Decoder(packet_type) as decoder:
        ours = decoder.decode((tmp_path / "g711.raw").read_bytes())[:, 0]
    np.testing.assert_array_equal(ours, s16(tmp_path / "sox.raw"))


def test_gsm_decodes_as_sox_does(tmp_path):
    need("sox")
    write_wav(tmp_path / "in.wav", speech_like(8000, 0.5), 8000)
    run("sox", str(tmp_path / "in.wav"), "-t", "gsm", str(tmp_path / "speech.gsm"))
    run("sox", "-t", "gsm", str(tmp_path / "speech.gsm"), "-t", "raw", "-e", "signed", "-b", "16", "-L",
        str(tmp_path / "sox.raw"))
    stream = (tmp_path / "speech.gsm").read_bytes()
    assert len(stream) % 33 == 0
    with velaaudio.Decoder(0x100C) as decoder:
        ours = decoder.decode(stream)[:, 0]  # a payload of several frames
    np.testing.assert_array_equal(ours, s16(tmp_path / "sox.raw"))


@pytest.mark.parametrize("channels, block", [(1, 256), (2, 512)])
def test_ms_adpcm_decodes_as_ffmpeg_does(tmp_path, channels, block):
    need("ffmpeg")
    write_wav(tmp_path / "in.wav", speech_like(8000, 0.5, channels), 8000)
    run("ffmpeg", "-nostdin", "-y", "-loglevel", "error", "-i", str(tmp_path / "in.wav"), "-c:a", "adpcm_ms",
        "-block_size", str(block), str(tmp_path / "ms.wav"))
    run("ffmpeg", "-nostdin", "-y", "-loglevel", "error", "-i", str(tmp_path / "ms.wav"), "-f", "s16le",
        str(tmp_path / "ffmpeg.raw"))
    (tag, wav_channels, rate, _, align, _), data = wav_chunks(tmp_path / "ms.wav")
    assert (tag, wav_channels, align) == (2, channels, block)
    blocks = [data[i:i + align] for i in range(0, len(data) - align + 1, align)]
    with velaaudio.Decoder(codec="ms-adpcm", params={"BlockAlign": align}, sample_rate=rate,
                           channels=channels) as decoder:
        ours = decoder.decode_many(blocks)
    reference = s16(tmp_path / "ffmpeg.raw").reshape(-1, channels)
    np.testing.assert_array_equal(ours, reference[:len(ours)])
    assert len(reference) - len(ours) < block  # at most a short last block left out


def make_capture(kind, tmp_path):
    """A capture file of each container the readers take, made by FFmpeg or
    sox, or from the test data."""
    if kind.endswith(".aac"):
        need_coder("aac")
        return os.path.join(DATA_DIR, "aac", kind)
    write_wav(tmp_path / "in.wav", speech_like(8000, 0.6, 2 if "stereo" in kind else 1), 8000)
    if kind == "speech.amr":
        need("sox")
        run("sox", str(tmp_path / "in.wav"), "-t", "amr-nb", "-C", "7", str(tmp_path / kind))
    else:
        need("ffmpeg")
        codec = "adpcm_ms" if kind.startswith("ms") else "adpcm_ima_wav"
        run("ffmpeg", "-nostdin", "-y", "-loglevel", "error", "-i", str(tmp_path / "in.wav"), "-c:a", codec,
            "-block_size", "512", str(tmp_path / kind))
    return str(tmp_path / kind)


@pytest.mark.parametrize("kind", ["ms-mono.wav", "ms-stereo.wav", "ima-mono.wav", "ima-stereo.wav", "speech.amr",
                                  "stereo16k.aac", "mono8k.aac"])
def test_read_decodes_files_as_vela_audio_does(tool, tmp_path, kind):
    path = make_capture(kind, tmp_path)
    pcm, rate = velaaudio.read(path)
    run(tool, "decode", "--quiet", path, str(tmp_path / "tool.wav"))
    (tag, channels, tool_rate, _, _, _), data = wav_chunks(tmp_path / "tool.wav")
    assert (pcm.shape[1], rate) == (channels, tool_rate)
    assert len(pcm) > 0 and pcm.astype("<i2").tobytes() == data


def test_read_refuses_what_it_cannot_read(tmp_path):
    with pytest.raises(FileNotFoundError):
        velaaudio.read(tmp_path / "missing.wav")
    (tmp_path / "junk.wav").write_bytes(b"RIFF\x10\x00\x00\x00WAVEjunk")
    with pytest.raises(velaaudio.FormatError, match="junk.wav"):
        velaaudio.read(tmp_path / "junk.wav")
