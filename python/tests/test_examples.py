# SPDX-License-Identifier: Apache-2.0
"""The examples in examples/python run on captures made here."""

import os
import subprocess
import sys
import wave

import numpy as np
import pytest

import velaaudio
from conftest import run, speech_like

EXAMPLES = os.environ.get("VELA_PYTHON_EXAMPLES",
                          os.path.join(os.path.dirname(__file__), "..", "..", "examples", "python"))


def capture(talk, pcm):
    with velaaudio.Encoder(talk=talk) as encoder:
        return encoder.encode(pcm), encoder.packet_type


def test_spectrogram_draws_a_png_that_shows_the_hum_and_the_clipping(tmp_path):
    pytest.importorskip("matplotlib")
    t = np.arange(8000) / 8000
    # Speech over 50 Hz hum, driven into clipping.
    pcm = np.clip(speech_like(8000, 1.0)[:, 0] * 3.0 + 3000 * np.sin(2 * np.pi * 50 * t), -32768, 32767)
    payload, packet_type = capture("TALK_AUDIO_G711_MULAW", pcm.astype(np.int16)[:, None])
    (tmp_path / "gate.bin").write_bytes(payload)
    out = run(sys.executable, os.path.join(EXAMPLES, "spectrogram.py"), str(tmp_path / "gate.bin"),
              "--packet-type", hex(packet_type), "-o", str(tmp_path / "gate.png")).stdout
    png = (tmp_path / "gate.png").read_bytes()
    assert png[:8] == b"\x89PNG\r\n\x1a\n" and len(png) > 20_000
    import matplotlib.image
    pixels = matplotlib.image.imread(str(tmp_path / "gate.png"))
    assert pixels.shape[:2] == (400, 800) and pixels[..., :3].std() > 0.1  # not one flat colour
    clipped, hum = out.split(": ")[1].split(", ")
    assert float(clipped.split()[0]) > 1.0 and float(hum.split()[1]) > 20


def test_batch_decode_decodes_every_capture_in_worker_processes(tmp_path):
    captures = tmp_path / "captures"
    captures.mkdir()
    expected = {}
    for k, talk in enumerate(["TALK_AUDIO_G711_ALAW", "TALK_AUDIO_G726_32_B", "TALK_AUDIO_G726_24_L"]):
        payload, packet_type = capture(talk, speech_like(8000, 0.3, seed=k))
        name = "camera-%d.%#06x.bin" % (k, packet_type)
        (captures / name).write_bytes(payload)
        with velaaudio.Decoder(packet_type) as decoder:
            expected[name[:-4] + ".wav"] = decoder.decode(payload)
    (captures / "broken.0x7777.bin").write_bytes(b"\x00" * 10)
    result = subprocess.run([sys.executable, os.path.join(EXAMPLES, "batch_decode.py"), str(captures),
                             str(tmp_path / "wav"), "--workers", "2"], capture_output=True, text=True)
    assert result.returncode == 1 and "unknown packet type 0x7777" in result.stderr
    assert "3 of 4 captures decoded" in result.stdout
    for name, pcm in expected.items():
        with wave.open(str(tmp_path / "wav" / name)) as w:
            assert (w.getframerate(), w.getnchannels()) == (8000, 1)
            got = np.frombuffer(w.readframes(w.getnframes()), "<i2")
        np.testing.assert_array_equal(got, pcm[:, 0])
