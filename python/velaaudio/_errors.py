# SPDX-License-Identifier: Apache-2.0
"""The exceptions velaaudio raises."""


class Error(Exception):
    """Base of every error velaaudio raises.

    Raised as itself for situations that are not the caller's input: a
    coder used from two threads at once, a closed coder, a G.729 engine
    already held by another coder in this process.
    """


class FormatError(Error, ValueError):
    """An unknown packet type, codec or talk codec, or a stream format
    (channels, bits, sample rate) the coder refuses."""


class ParameterError(Error, ValueError):
    """A parameter name or value the coder refuses."""


class PayloadError(Error, ValueError):
    """A payload (or PCM buffer) the coder refuses."""
