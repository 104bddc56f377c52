# SPDX-License-Identifier: Apache-2.0
"""Shared fixtures of the velaaudio tests: a speech-like test signal, the
test data folder and the programs the decodes are compared with."""

import os
import shutil
import subprocess

import numpy as np
import pytest

DATA_DIR = os.environ.get("VELA_TEST_DATA_DIR", os.path.join(os.path.dirname(__file__), "..", "..", "tests", "data"))


def speech_like(rate=8000, seconds=0.5, channels=1, seed=1, peak=12000):
    """A voiced, gliding-pitch signal with a syllable envelope and a little
    noise: what the speech codecs are built for, reproducible by seed."""
    rng = np.random.default_rng(seed)
    t = np.arange(int(rate * seconds)) / rate
    columns = []
    for ch in range(channels):
        pitch = 120 + 40 * np.sin(2 * np.pi * 0.8 * t + ch)
        phase = 2 * np.pi * np.cumsum(pitch) / rate
        voice = sum(np.sin(k * phase) / k for k in range(1, 12))
        envelope = 0.2 + 0.8 * np.abs(np.sin(2 * np.pi * 2.5 * t + ch))
        x = voice * envelope + 0.02 * rng.standard_normal(t.size)
        columns.append(x / np.max(np.abs(x)) * peak)
    return np.rint(np.stack(columns, axis=1)).astype(np.int16)


def snr_db(reference, test):
    reference = np.asarray(reference, dtype=np.float64).ravel()
    test = np.asarray(test, dtype=np.float64).ravel()
    noise = np.sum((reference - test) ** 2)
    return float("inf") if noise == 0 else 10 * np.log10(np.sum(reference ** 2) / noise)


def run(*command, **kwargs):
    """Runs a program; its output is shown when it fails."""
    result = subprocess.run(command, capture_output=True, text=True, **kwargs)
    assert result.returncode == 0, "%s failed:\n%s%s" % (" ".join(command), result.stdout, result.stderr)
    return result


@pytest.fixture
def tool():
    """vela-audio, the library's C++ host, when it is built."""
    path = os.environ.get("VELA_AUDIO_TOOL")
    if not path or not os.path.exists(path):
        pytest.skip("vela-audio is not built")
    return path


def has_coder(codec, encoder=False):
    """Whether this build has the coder (a build without the GPL engines
    has no AAC decoder and no G.729A coders)."""
    import velaaudio
    try:
        (velaaudio.Encoder(codec=codec) if encoder else velaaudio.Decoder(codec=codec)).close()
    except velaaudio.FormatError as error:
        return "no " not in str(error)
    except velaaudio.Error:
        pass
    return True


def need_coder(codec, encoder=False):
    if not has_coder(codec, encoder):
        pytest.skip("this build has no %s %s" % (codec, "encoder" if encoder else "decoder"))


def need(program):
    if shutil.which(program) is None:
        pytest.skip("%s is not installed" % program)
    return program
