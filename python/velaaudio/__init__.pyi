# SPDX-License-Identifier: Apache-2.0
# Type hints of the velaaudio package.
from dataclasses import dataclass
from typing import Any, Dict, Iterable, List, Mapping, Optional, Tuple, TypeVar, Union

import numpy as np
import numpy.typing as npt

from ._errors import Error as Error
from ._errors import FormatError as FormatError
from ._errors import ParameterError as ParameterError
from ._errors import PayloadError as PayloadError

_Buffer = Union[bytes, bytearray, memoryview, Any]
_PCM = npt.NDArray[np.int16]

@dataclass(frozen=True)
class CodecInfo:
    codec: str
    codec_number: int
    sample_rate: int
    channels: int
    bits_per_sample: int
    parameters: Dict[str, int] = ...

@dataclass(frozen=True)
class TalkCodec:
    name: str
    number: int
    codec: str
    codec_number: int
    sample_rate: int
    channels: int
    bits_per_sample: int
    parameters: Dict[str, int]
    packet_type: Optional[int]

def describe(packet_type: int) -> CodecInfo: ...
def packet_type(info: CodecInfo) -> int: ...
def packet_types() -> List[int]: ...
def talk_codecs() -> List[TalkCodec]: ...
def codec_names() -> Dict[str, int]: ...
def read(path: str) -> Tuple[_PCM, int]: ...

_C = TypeVar("_C", bound="_Coder")

class _Coder:
    def close(self) -> None: ...
    @property
    def closed(self) -> bool: ...
    @property
    def codec(self) -> str: ...
    @property
    def codec_number(self) -> int: ...
    @property
    def sample_rate(self) -> int: ...
    @property
    def channels(self) -> int: ...
    @property
    def parameters(self) -> Dict[str, int]: ...
    def __enter__(self: _C) -> _C: ...
    def __exit__(self, *exc: object) -> None: ...

class Decoder(_Coder):
    def __init__(
        self,
        packet_type: Optional[int] = ...,
        *,
        codec: Union[str, int, None] = ...,
        params: Optional[Mapping[str, int]] = ...,
        sample_rate: Optional[int] = ...,
        channels: Optional[int] = ...,
        bits_per_sample: Optional[int] = ...,
    ) -> None: ...
    def decode(self, payload: _Buffer) -> _PCM: ...
    def decode_many(self, payloads: Iterable[_Buffer]) -> _PCM: ...
    @property
    def bits_per_sample(self) -> int: ...

class Encoder(_Coder):
    def __init__(
        self,
        talk: Union[str, int, None] = ...,
        *,
        codec: Union[str, int, None] = ...,
        params: Optional[Mapping[str, int]] = ...,
        sample_rate: Optional[int] = ...,
        channels: Optional[int] = ...,
    ) -> None: ...
    def encode(self, pcm: Union[_PCM, npt.NDArray[np.floating[Any]], npt.ArrayLike]) -> bytes: ...
    @property
    def packet_type(self) -> Optional[int]: ...
