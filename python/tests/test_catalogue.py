# SPDX-License-Identifier: Apache-2.0
"""Packet types, codec descriptions and talk codecs."""

import pytest

import velaaudio


def test_describe_gives_the_stream_a_packet_type_announces():
    info = velaaudio.describe(0x1003)
    assert info == velaaudio.CodecInfo("g726", 7, 8000, 1, 16, {"Bitrate": 32, "BigEndian": 1})
    assert velaaudio.packet_type(info) == 0x1003
    with pytest.raises(AttributeError):
        info.sample_rate = 16000  # frozen


def test_packet_types_lists_the_known_ones_and_each_maps_back_to_its_description():
    types = velaaudio.packet_types()
    # The listing is every 16-bit value the look-up knows, in order.
    assert types == [t for t in range(0x10000) if velaaudio._c.codec_info(t) is not None]
    assert {0x0008, 0x1003, 0x4004, 0x5007, 0xA01A} <= set(types)
    for t in types:
        info = velaaudio.describe(t)
        try:
            back = velaaudio.packet_type(info)
        except velaaudio.FormatError:
            continue  # several descriptions have no way back
        # The way back need not look at every field (0x2011 is mono AAC and
        # maps to the stereo 0x2008; 0x400A, G.711 at 12 kHz, to 0x4003).
        assert velaaudio.describe(back).codec == info.codec, hex(t)


def test_talk_codecs_name_the_twelve_formats_and_what_announces_them():
    talk = {t.name: t for t in velaaudio.talk_codecs()}
    assert [t.number for t in velaaudio.talk_codecs()] == list(range(1, 13))
    assert talk["TALK_AUDIO_G711_ALAW"].packet_type == 0x4003
    assert talk["TALK_AUDIO_G711_MULAW"].packet_type == 0x4000
    assert talk["TALK_AUDIO_G726_32_B"].packet_type == 0x1003
    g7221 = talk["TALK_AUDIO_G7221_16K"]
    assert (g7221.codec, g7221.sample_rate, g7221.packet_type) == ("g7221", 16000, 0x4004)
    assert talk["TALK_AUDIO_IMAADPCM_MS_2CH"].channels == 2


@pytest.mark.parametrize("bad, error, words", [
    (0x7777, velaaudio.FormatError, "unknown packet type 0x7777"),
    (2**40, velaaudio.FormatError, "32-bit"),
    ("0x1003", TypeError, "integer"),
])
def test_describe_refuses_what_is_no_known_packet_type(bad, error, words):
    with pytest.raises(error, match=words):
        velaaudio.describe(bad)


def test_packet_type_refuses_a_description_no_packet_type_announces():
    with pytest.raises(velaaudio.FormatError, match="no packet type announces"):
        velaaudio.packet_type(velaaudio.CodecInfo("g726", 7, 8000, 1, 16, {"Bitrate": 99}))
    assert issubclass(velaaudio.FormatError, ValueError)
