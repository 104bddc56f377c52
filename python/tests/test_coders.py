# SPDX-License-Identifier: Apache-2.0
"""Decoders and encoders: round trips, conversions, release, errors."""

import os

import numpy as np
import pytest

import velaaudio
from conftest import DATA_DIR, has_coder, need_coder, snr_db, speech_like

# The least SNR (dB) of a round trip of the speech-like signal, per talk
# codec: lossless PCM, then each codec below what it reaches. G.729A
# rebuilds the spectrum rather than the waveform: its SNR is only positive.
MIN_SNR = {
    "TALK_AUDIO_PCM": float("inf"), "TALK_AUDIO_G711_ALAW": 30, "TALK_AUDIO_G711_MULAW": 30,
    "TALK_AUDIO_G726_16_B": 5, "TALK_AUDIO_G726_32_B": 18, "TALK_AUDIO_G726_24_L": 12, "TALK_AUDIO_G726_32_L": 18,
    "TALK_AUDIO_G7221_16K": 8, "TALK_AUDIO_G729A": 0, "TALK_AUDIO_GSM_0610": 5,
    "TALK_AUDIO_IMAADPCM_MS_2CH": 10, "TALK_AUDIO_IMAADPCM_MS_1CH": 10,
}


def chunks(pcm, talk):
    """The PCM of one encode call each: G.729A and G.722.1 whole frames
    (20 ms here), IMA ADPCM one block: mono 505 samples whose header sample
    is the last of the block before (the decoder puts it out once), stereo
    504 frames; the others all at once."""
    if talk.name == "TALK_AUDIO_IMAADPCM_MS_1CH":
        return [pcm[i:i + 505] for i in range(0, len(pcm) - 504, 504)]
    if talk.name == "TALK_AUDIO_IMAADPCM_MS_2CH":
        return [pcm[i:i + 504] for i in range(0, len(pcm) - 503, 504)]
    frame = {"g729": 160, "g7221": 320}.get(talk.codec)
    return [pcm[i:i + frame] for i in range(0, len(pcm) - frame + 1, frame)] if frame else [pcm]


def best_lag_snr(reference, decoded, most):
    """The SNR at the delay (up to most samples) where the decode lines up."""
    ref = reference[:, 0].astype(np.float64)
    dec = decoded[:, 0].astype(np.float64)
    n = min(len(ref), len(dec)) - most
    lag = int(np.argmax([np.dot(ref[:n], dec[k:k + n]) for k in range(most + 1)])) if most else 0
    return snr_db(reference[:n], decoded[lag:lag + n])


@pytest.mark.parametrize("talk", velaaudio.talk_codecs(), ids=lambda t: t.name)
def test_every_talk_codec_round_trips(talk):
    need_coder(talk.codec, encoder=True)
    pcm = speech_like(talk.sample_rate, 0.4, talk.channels, seed=talk.number)
    with velaaudio.Encoder(talk=talk.name) as encoder:
        payloads = [encoder.encode(c) for c in chunks(pcm, talk)]
        announced, parameters = encoder.packet_type, encoder.parameters
    if announced is None:  # G.729A: no packet type announces it
        decoder = velaaudio.Decoder(codec=talk.codec, params=parameters)
    else:
        decoder = velaaudio.Decoder(announced)
    with decoder:
        back = decoder.decode_many(payloads)
        assert back.dtype == np.int16 and back.ndim == 2
        assert back.shape[1] == talk.channels == decoder.channels
        assert decoder.sample_rate == talk.sample_rate
    if talk.name == "TALK_AUDIO_IMAADPCM_MS_1CH":
        pcm = pcm[1:]  # each block's header sample is not put out
    assert len(pcm) - 320 <= len(back) <= len(pcm)
    snr = best_lag_snr(pcm, back, {"g729": 200, "g7221": 640}.get(talk.codec, 0))
    assert snr >= MIN_SNR[talk.name], "%s: %.1f dB" % (talk.name, snr)


def test_decode_takes_any_buffer_and_returns_frames_by_channels():
    payload = bytes(range(256)) * 2
    with velaaudio.Decoder(0x4006) as stereo:  # G.711 mu-law stereo
        a = stereo.decode(payload)
        assert a.shape == (256, 2) and a.flags.c_contiguous and a.flags.writeable
        for same in (bytearray(payload), memoryview(payload), np.frombuffer(payload, np.uint8),
                     np.repeat(np.frombuffer(payload, np.uint8), 2)[::2]):
            np.testing.assert_array_equal(stereo.decode(same), a)
        assert stereo.decode(b"").shape == (0, 2)
        np.testing.assert_array_equal(stereo.decode_many([payload[:100], payload[100:]]), a)
        with pytest.raises(TypeError, match="buffer"):
            stereo.decode("text")


def test_the_array_has_the_format_the_decoder_really_puts_out():
    need_coder("aac")
    with open(os.path.join(DATA_DIR, "aac", "mono8k.aac"), "rb") as f:
        stream = f.read()
    frames, at = [], 0
    while len(frames) < 4:  # ADTS frames, each with its length in its header
        length = ((stream[at + 3] & 3) << 11) | (stream[at + 4] << 3) | (stream[at + 5] >> 5)
        frames.append(stream[at:at + length])
        at += length
    with velaaudio.Decoder(0x2011) as decoder:  # mono AAC at 8000 Hz
        assert decoder.channels == 1
        pcm = decoder.decode_many(frames)
        # faad2 gives mono AAC as two equal channels.
        assert decoder.channels == 2 and pcm.shape[1] == 2 and len(pcm) > 0
        np.testing.assert_array_equal(pcm[:, 0], pcm[:, 1])


def test_encode_converts_floats_with_rounding_and_clipping():
    with velaaudio.Encoder(codec="pcm") as encoder:
        floats = np.array([0.0, 0.5, -0.5, 1.0, -1.0, 1.7, -3.0, 0.51 / 32767])
        got = np.frombuffer(encoder.encode(floats), np.int16)
        np.testing.assert_array_equal(got, [0, 16384, -16384, 32767, -32767, 32767, -32768, 1])
        np.testing.assert_array_equal(np.frombuffer(encoder.encode(np.array([7, -7], np.int32)), np.int16), [7, -7])
        assert encoder.packet_type == 0x1001


def test_close_releases_and_further_calls_raise():
    decoder = velaaudio.Decoder(0x4003)
    assert not decoder.closed
    decoder.close()
    decoder.close()  # twice is harmless
    assert decoder.closed
    with pytest.raises(velaaudio.Error, match="closed"):
        decoder.decode(b"\x55")
    with velaaudio.Encoder(talk="TALK_AUDIO_G711_ALAW") as encoder:
        pass
    with pytest.raises(velaaudio.Error, match="closed"):
        encoder.encode(np.zeros(8, np.int16))


def test_a_closed_g729_coder_frees_the_engine_for_the_next():
    need_coder("g729")
    first = velaaudio.Decoder(codec="g729")
    with pytest.raises(velaaudio.Error, match="another G.729 decoder"):
        velaaudio.Decoder(codec="g729")
    first.close()
    velaaudio.Decoder(codec="g729").close()


@pytest.mark.parametrize("make, error, words", [
    (lambda: velaaudio.Decoder(0x7777), velaaudio.FormatError, "unknown packet type 0x7777"),
    (lambda: velaaudio.Decoder(codec="g999"), velaaudio.FormatError, "no codec is called 'g999'"),
    (lambda: velaaudio.Decoder(codec=6), velaaudio.FormatError, "no codec has the number 6"),
    (lambda: velaaudio.Decoder(), TypeError, "neither"),
    (lambda: velaaudio.Decoder(0x1003, codec="g726"), TypeError, "both"),
    (lambda: velaaudio.Decoder(codec="g726", params={"Bitrate": 33}), velaaudio.ParameterError,
     "takes Bitrate 16, 24, 32 or 40 \\(kbit/s\\), not 33"),
    (lambda: velaaudio.Decoder(codec="g726", params={"bitrate": 32}), velaaudio.ParameterError,
     "refuses bitrate=32; its parameters are Bitrate, BigEndian, SetWavOutShift"),
    (lambda: velaaudio.Decoder(codec="g726", params={"Bitrate": "32"}), TypeError, "integers"),
    pytest.param(lambda: velaaudio.Decoder(codec="g729", sample_rate=16000), velaaudio.FormatError,
                 "refuses 1 channel\\(s\\), 16 bits, 16000 Hz",
                 marks=pytest.mark.skipif(not has_coder("g729"), reason="no G.729A decoder")),
    (lambda: velaaudio.Encoder(talk="TALK_AUDIO_NONE"), velaaudio.FormatError, "unknown talk codec"),
    (lambda: velaaudio.Encoder(codec="aac"), velaaudio.FormatError, "no AAC encoder"),
    (lambda: velaaudio.Encoder(codec="g7221", params={"bitrate": 48000}), velaaudio.ParameterError,
     "16000, 24000 or 32000"),
])
def test_refused_settings_raise_with_the_reason(make, error, words):
    with pytest.raises(error, match=words):
        make()


@pytest.mark.parametrize("packet_type, payload, words", [
    (0x4004, b"\x00" * 59, "G.722.1 decoder refuses the payload of 59 bytes"),
    (0x100C, b"\x00" * 40, "40 bytes\\) is not a whole number of 33-byte GSM 06.10 frames"),
    (0x100C, b"\x00" * 33, "GSM 06.10 decoder refuses the payload of 33 bytes"),  # no 0xD signature
])
def test_refused_payloads_raise_never_return_empty(packet_type, payload, words):
    with velaaudio.Decoder(packet_type) as decoder:
        with pytest.raises(velaaudio.PayloadError, match=words):
            decoder.decode(payload)


def test_decode_many_names_the_refused_payload():
    good = velaaudio.Encoder(talk="TALK_AUDIO_G7221_16K").encode(np.zeros(320, np.int16))
    with velaaudio.Decoder(0x4004) as decoder:
        with pytest.raises(velaaudio.PayloadError, match="refuses payload 2 \\(7 bytes\\)"):
            decoder.decode_many([good, good, b"\x01" * 7, good])


@pytest.mark.parametrize("pcm, words", [
    (np.zeros((10, 2), np.int16), "2 channel\\(s\\); the g711 encoder takes 1"),
    (np.zeros((2, 2, 2), np.int16), "shaped"),
    (np.array([40000]), "outside the 16-bit range"),
])
def test_refused_pcm_raises(pcm, words):
    with velaaudio.Encoder(talk="TALK_AUDIO_G711_ALAW") as encoder:
        with pytest.raises(velaaudio.PayloadError, match=words):
            encoder.encode(pcm)


def test_encoder_refusals_name_the_frame():
    with velaaudio.Encoder(talk="TALK_AUDIO_GSM_0610") as gsm:
        assert len(gsm.encode(np.zeros(480, np.int16))) == 3 * 33
        with pytest.raises(velaaudio.PayloadError, match="100 samples are not a whole number of GSM 06.10 frames"):
            gsm.encode(np.zeros(100, np.int16))
    if not has_coder("g729", encoder=True):
        return
    with velaaudio.Encoder(talk="TALK_AUDIO_G729A") as g729:
        with pytest.raises(velaaudio.PayloadError, match="G.729A encoder refuses 81 samples"):
            g729.encode(np.zeros(81, np.int16))


def test_help_shows_the_docstrings():
    assert "packet type" in velaaudio.Decoder.__doc__
    assert "int16" in velaaudio.Decoder.__doc__ and "talk" in velaaudio.Encoder.__doc__
    assert velaaudio.describe.__doc__ and velaaudio.__doc__
