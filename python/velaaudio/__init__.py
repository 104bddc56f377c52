# SPDX-License-Identifier: Apache-2.0
"""Camera and recorder audio payloads to NumPy and back.

velaaudio decodes the audio that networked cameras and video recorders
send (AAC, AMR-NB, G.711, G.726, G.729 Annex A, G.722.1, GSM 06.10, IMA
and Microsoft ADPCM, the EtroVision and ICanTek formats, linear PCM) into
int16 NumPy arrays, and encodes PCM into the talk-back formats the devices
accept, bit-exactly as the VelaAudioCodec library does.

    >>> import velaaudio
    >>> velaaudio.describe(0x1003).codec
    'g726'
    >>> with velaaudio.Decoder(0x1003) as decoder:
    ...     pcm = decoder.decode(payload)          # int16, (frames, channels)
    >>> with velaaudio.Encoder(talk="TALK_AUDIO_G711_ALAW") as encoder:
    ...     payload = encoder.encode(pcm)          # bytes
    ...     announce = encoder.packet_type         # 0x4003

Coders release the GIL while they work, so threads that each hold their own
coder decode in parallel. Every refusal raises a velaaudio.Error.
"""

import os
from dataclasses import dataclass, field
from typing import Dict, Iterable, List, Mapping, Optional, Tuple, Union

import numpy as np

from ._errors import Error, FormatError, ParameterError, PayloadError
from . import _velaaudio as _c

__all__ = [
    "CodecInfo", "TalkCodec", "Decoder", "Encoder", "Error", "FormatError", "ParameterError",
    "PayloadError", "describe", "packet_type", "packet_types", "talk_codecs", "codec_names", "read",
]

_NAME_OF = dict(_c.codec_names())
_NUMBER_OF = {name: number for number, name in _NAME_OF.items()}


def codec_names() -> Dict[str, int]:
    """The codec short names ("g726", "ima-adpcm", ...) and their numbers."""
    return dict(_NUMBER_OF)


def _codec_name(number: int) -> str:
    return _NAME_OF.get(number, "codec %d" % number)


def _codec_number(codec: Union[str, int]) -> int:
    if isinstance(codec, bool) or not isinstance(codec, (str, int)):
        raise TypeError("codec is a short name such as 'g726' or its number, not %r" % (codec,))
    if isinstance(codec, int):
        if codec not in _NAME_OF:
            raise FormatError("no codec has the number %d; the codecs are %s" % (codec, _codec_list()))
        return codec
    number = _NUMBER_OF.get(codec.lower())
    if number is None:
        raise FormatError("no codec is called %r; the codecs are %s" % (codec, _codec_list()))
    return number


def _codec_list() -> str:
    return ", ".join("%s (%d)" % (name, number) for number, name in sorted(_NAME_OF.items()))


def _params(params: Optional[Mapping[str, int]]) -> List:
    if params is None:
        return []
    if not isinstance(params, Mapping):
        raise TypeError("params is a mapping of parameter names to integers, not %r" % (params,))
    out = []
    for name, value in params.items():
        if not isinstance(name, str) or isinstance(value, bool) or not isinstance(value, (int, np.integer)):
            raise TypeError("parameter %r=%r: names are strings and values integers" % (name, value))
        if not -2**31 <= int(value) < 2**31:
            raise ParameterError("parameter %s=%d does not fit in 32 bits" % (name, value))
        out.append((name, int(value)))
    return out


def _packet_type_arg(value) -> int:
    if isinstance(value, bool) or not isinstance(value, (int, np.integer)):
        raise TypeError("a packet type is an integer such as 0x1003, not %r" % (value,))
    value = int(value)
    if not -2**31 <= value < 2**31:
        raise FormatError("packet type %#x is not a 32-bit value" % value)
    return value


@dataclass(frozen=True)
class CodecInfo:
    """The description of one stream, as a packet type announces it.

    codec is the short name ("g726"), codec_number the library's number for
    it (AudioCodecEnum), and parameters the codec's named integer settings
    in the order the decoder takes them.
    """

    codec: str
    codec_number: int
    sample_rate: int
    channels: int
    bits_per_sample: int
    parameters: Dict[str, int] = field(default_factory=dict)


@dataclass(frozen=True)
class TalkCodec:
    """One talk-back format: the coder and settings behind a TALK_AUDIO_*
    name, and the packet type that announces its stream."""

    name: str
    number: int
    codec: str
    codec_number: int
    sample_rate: int
    channels: int
    bits_per_sample: int
    parameters: Dict[str, int]
    packet_type: Optional[int]


def describe(packet_type: int) -> CodecInfo:
    """The stream a packet type announces; FormatError for an unknown one."""
    found = _c.codec_info(_packet_type_arg(packet_type))
    if found is None:
        raise FormatError("unknown packet type %#x (velaaudio.packet_types() lists the %d known ones)"
                          % (packet_type, len(packet_types())))
    codec, bits, rate, _aux, channels, params = found
    return CodecInfo(_codec_name(codec), codec, rate, channels, bits, dict(params))


def packet_type(info: CodecInfo) -> int:
    """The packet type that announces the stream info describes (the
    inverse of describe()); FormatError when none does."""
    if not isinstance(info, CodecInfo):
        raise TypeError("packet_type() takes a CodecInfo, not %r" % (info,))
    found = _c.packet_type_of(info.codec_number, info.bits_per_sample, info.sample_rate, 101, info.channels,
                              _params(info.parameters))
    if found is None:
        raise FormatError("no packet type announces %r" % (info,))
    return found


_PACKET_TYPES: List[int] = []


def packet_types() -> List[int]:
    """The packet types the library knows, in ascending order."""
    if not _PACKET_TYPES:
        _PACKET_TYPES.extend(_c.known_packet_types())
    return list(_PACKET_TYPES)


_TALK_CODECS: List[TalkCodec] = []


def talk_codecs() -> List[TalkCodec]:
    """The talk-back formats (TALK_AUDIO_*), in the order of their numbers."""
    if not _TALK_CODECS:
        _TALK_CODECS.extend(_talk_table())
    return list(_TALK_CODECS)


def _talk_table() -> List[TalkCodec]:
    return [TalkCodec(name, number, _codec_name(codec), codec, rate, channels, bits, dict(params), announced)
            for number, name, codec, rate, channels, bits, params, announced in _c.talk_rows()]


def _talk(talk: Union[str, int]) -> TalkCodec:
    rows = talk_codecs()
    for row in rows:
        if talk == row.name or talk == row.number:
            return row
    raise FormatError("unknown talk codec %r; the talk codecs are %s"
                      % (talk, ", ".join("%s (%d)" % (r.name, r.number) for r in rows)))


def _refused(error: ParameterError, parameters) -> ParameterError:
    names = ", ".join(name for name, _ in parameters)
    return ParameterError("%s; its parameters are %s" % (error, names or "none")) if names else error


class _Coder:
    """What a Decoder and an Encoder share: the properties the C++ half
    leaves to Python, the with block and the repr."""

    _kind = ""  # the class the repr names

    @property
    def codec(self) -> str:
        """The codec's short name."""
        return _codec_name(self.codec_number)

    @property
    def parameters(self) -> Dict[str, int]:
        """The coder's parameters as it reports them."""
        return dict(self._parameters())

    def __enter__(self):
        return self

    def __exit__(self, *exc) -> None:
        self.close()

    def __repr__(self) -> str:
        state = "closed" if self.closed else "%d Hz, %d channel(s)" % (self.sample_rate, self.channels)
        return "<velaaudio.%s %s, %s>" % (self._kind, self.codec, state)


class Decoder(_Coder, _c.Decoder):
    """A decoder: codec payloads in, int16 PCM out.

    Decoder(packet_type) decodes the stream a packet type announces;
    Decoder(codec="g726", params={"Bitrate": 32}) names the codec and its
    settings (sample_rate, channels and bits_per_sample default to 8000, 1
    and 16). params also override a packet type's parameters.

    decode(payload) takes bytes, bytearray or any buffer and returns an
    int16 array shaped (frames, channels) in the decoder's output format
    (.sample_rate, .channels, as the decoder really puts it out: an AAC
    stream sets its own, and faad2 gives mono AAC as two equal channels).
    8-bit PCM comes out widened to 16 bits. AAC and AMR-NB take one frame
    a payload; the first AAC payload gives no PCM (faad2 holds its first
    frame back). A refused payload raises PayloadError, never an empty
    array.

    A decoder holds library resources until close() or the end of a with
    block. Use each decoder from one thread at a time; the GIL is released
    while it decodes, so decoders in several threads run in parallel.
    """

    _kind = "Decoder"

    def __init__(self, packet_type: Optional[int] = None, *, codec: Union[str, int, None] = None,
                 params: Optional[Mapping[str, int]] = None, sample_rate: Optional[int] = None,
                 channels: Optional[int] = None, bits_per_sample: Optional[int] = None) -> None:
        if (packet_type is None) == (codec is None):
            raise TypeError("Decoder() takes a packet type or codec=, not %s" %
                            ("both" if codec is not None else "neither"))
        if packet_type is not None:
            info = describe(packet_type)
            merged = dict(info.parameters)
            merged.update(dict(_params(params)))
            number, settings = info.codec_number, merged
            rate, chans, bits = info.sample_rate, info.channels, info.bits_per_sample
        else:
            number, settings = _codec_number(codec), dict(_params(params))
            rate, chans, bits = 8000, 1, 16
        rate = rate if sample_rate is None else int(sample_rate)
        chans = chans if channels is None else int(channels)
        bits = bits if bits_per_sample is None else int(bits_per_sample)
        _check_values(number, _DECODE, settings)
        try:
            super().__init__(number, chans, bits, rate, list(settings.items()), _codec_label(number))
        except ParameterError as error:
            raise _refused(error, _probe_parameters(_c.Decoder, number, chans, bits, rate)) from None
        self._packet_type = packet_type


class Encoder(_Coder, _c.Encoder):
    """An encoder: int16 PCM in, talk-back payload out.

    Encoder(talk="TALK_AUDIO_G711_ALAW") sets up a talk codec as the device
    expects it; Encoder(codec="g726", params={"Bitrate": 32, "BigEndian": 1},
    sample_rate=8000, channels=1) names the codec and its settings.

    encode(pcm) takes an int16 array (or floats in -1...1, scaled by 32767,
    rounded and clipped) shaped (frames, channels) or flat and interleaved,
    and returns the payload as bytes. Frame-based codecs encode whole
    frames; a partial frame at the end of a call is not kept for the next.
    .packet_type is the packet type that announces the stream (None when no
    packet type does).
    """

    _kind = "Encoder"

    def __init__(self, talk: Union[str, int, None] = None, *, codec: Union[str, int, None] = None,
                 params: Optional[Mapping[str, int]] = None, sample_rate: Optional[int] = None,
                 channels: Optional[int] = None) -> None:
        if (talk is None) == (codec is None):
            raise TypeError("Encoder() takes talk= or codec=, not %s" % ("both" if codec is not None else "neither"))
        if talk is not None:
            row = _talk(talk)
            number, settings = row.codec_number, dict(row.parameters)
            settings.update(dict(_params(params)))
            rate, chans = row.sample_rate, row.channels
        else:
            number, settings = _codec_number(codec), dict(_params(params))
            rate, chans = 8000, 1
        rate = rate if sample_rate is None else int(sample_rate)
        chans = chans if channels is None else int(channels)
        if chans < 1:
            raise FormatError("an encoder needs at least one channel, not %d" % chans)
        _check_values(number, _ENCODE, settings)
        try:
            super().__init__(number, list(settings.items()), rate, chans, _codec_label(number))
        except ParameterError as error:
            raise _refused(error, _probe_parameters(_c.Encoder, number, rate, chans)) from None

    def encode(self, pcm) -> bytes:
        """Encodes PCM (int16, or float in -1...1) and returns the payload."""
        samples = np.asarray(pcm)
        if samples.dtype.kind == "f":
            samples = np.clip(np.rint(samples * 32767.0), -32768, 32767).astype(np.int16)
        elif samples.dtype != np.int16:
            if samples.dtype.kind not in "iu":
                raise TypeError("encode() takes int16 or float PCM, not %s" % samples.dtype)
            if samples.size and (samples.min() < -32768 or samples.max() > 32767):
                raise PayloadError("PCM of type %s holds values outside the 16-bit range" % samples.dtype)
            samples = samples.astype(np.int16)
        if samples.ndim == 2:
            if samples.shape[1] != self.channels:
                raise PayloadError("PCM has %d channel(s); the %s encoder takes %d"
                                   % (samples.shape[1], self.codec, self.channels))
        elif samples.ndim != 1:
            raise PayloadError("PCM is shaped (frames, channels) or flat, not %r" % (samples.shape,))
        elif samples.size % self.channels:
            raise PayloadError("%d interleaved samples are not whole frames of %d channels"
                               % (samples.size, self.channels))
        return self._encode(np.ascontiguousarray(samples))


_LABELS = {1: "AAC", 2: "ACM", 3: "Microsoft ADPCM", 4: "EtroVision ADPCM", 5: "G.711", 7: "G.726",
           8: "G.729A", 9: "AMR-NB", 10: "PCM", 11: "IMA ADPCM", 12: "IMA ADPCM (no header)",
           13: "G.722.1", 14: "ICanTek G72x2", 15: "GSM 06.10"}


_DECODE, _ENCODE = 1, 2


def _check_values(number: int, direction: int, settings: Mapping[str, int]) -> None:
    # Some coders store any value of these parameters and fail later (at
    # Init or at every Decode): checked before the coder is built, against
    # the values vela-audio checks, so the error names what is accepted.
    for given, value in settings.items():
        found = _c.accepted_values(number, direction == _ENCODE, given)
        if found is not None and value not in found[1]:
            name, _, listed, _ = found
            raise ParameterError("the %s %s takes %s %s, not %d"
                                 % (_codec_label(number), "decoder" if direction == _DECODE else "encoder", name,
                                    listed, value))


def _codec_label(number: int) -> str:
    return _LABELS.get(number, _codec_name(number))


def _probe_parameters(cls, number, *args) -> List:
    # The parameters a coder with no settings reports: the names it takes.
    try:
        coder = cls(number, *args[:3], [], "") if cls is _c.Decoder else cls(number, [], *args, "")
    except Error:
        return []
    try:
        return coder._parameters()
    finally:
        coder.close()


def read(path) -> Tuple[np.ndarray, int]:
    """Reads and decodes a capture file, as vela-audio decode does: WAV (or
    RF64) in a codec format, Sun .au, .amr (AMR-NB storage format) or ADTS
    AAC. Returns (pcm, sample_rate), pcm an int16 array (frames, channels).

    A payload that does not decode raises PayloadError naming its offset;
    an unreadable or unknown file raises FormatError (OSError when it does
    not exist).
    """
    path = os.fspath(path)
    if path != "-" and not os.path.exists(path):
        raise FileNotFoundError(2, "No such file", path)
    capture = _c.read_capture(path)
    lead = capture["header_sample_channels"]
    pieces = []
    with Decoder(codec=capture["codec"], params=dict(capture["parameters"]), sample_rate=capture["sample_rate"],
                 channels=capture["channels"], bits_per_sample=capture["bits_per_sample"]) as decoder:
        for offset, data, complete in capture["payloads"]:
            if data is None:
                raise PayloadError("%s: no frame starts at offset %d" % (path, offset))
            if not complete:
                # A frame cut short can't be decoded; a block is decoded as far
                # as it is whole (IMA ADPCM: whole groups of 4 bytes a channel).
                if capture["framed"]:
                    continue
                if lead:
                    unit = 4 * lead
                    data = data[:0 if len(data) < unit else unit + (len(data) - unit) // unit * unit]
                if not data:
                    continue
            try:
                pcm = decoder.decode(data)
            except PayloadError:
                raise PayloadError("%s: the payload at offset %d (%d bytes) does not decode"
                                   % (path, offset, len(data))) from None
            if lead and len(data) >= 4 * lead:
                # Each block's header carries each channel's first sample, which
                # the decoder starts from and the file's readers put out first.
                first = [int.from_bytes(data[4 * c:4 * c + 2], "little", signed=True) for c in range(lead)]
                pcm = np.concatenate([np.array([first], np.int16).reshape(1, -1), pcm])
            pieces.append(pcm)
        channels, rate = decoder.channels, decoder.sample_rate
    pcm = np.concatenate(pieces) if pieces else np.zeros((0, channels), np.int16)
    if capture["container_channels"] == 1 and pcm.shape[1] == 2:
        pcm = np.ascontiguousarray(pcm[:, :1])  # faad2 puts out mono ADTS as two equal channels
    return pcm, rate
