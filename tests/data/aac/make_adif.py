#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Rewraps the raw data blocks of an ADTS file (AAC LC, one block per
frame) as an ADIF stream: an ADIF header with one program config element
(ISO/IEC 14496-3, 1.A.2 and 4.4.1.1), then the blocks back to back."""
import sys

def adts_frames(data):
    pos = 0
    while pos + 7 <= len(data):
        h = data[pos:pos + 7]
        assert h[0] == 0xFF and (h[1] & 0xF0) == 0xF0, "ADTS sync"
        protection_absent = h[1] & 1
        profile = h[2] >> 6
        sf_index = (h[2] >> 2) & 0x0F
        channel_config = ((h[2] & 1) << 2) | (h[3] >> 6)
        length = ((h[3] & 3) << 11) | (h[4] << 3) | (h[5] >> 5)
        header = 7 if protection_absent else 9
        yield profile, sf_index, channel_config, data[pos + header:pos + length]
        pos += length

class Bits:
    def __init__(self):
        self.bits = []
    def put(self, value, width):
        self.bits += [(value >> (width - 1 - i)) & 1 for i in range(width)]
    def align(self):
        while len(self.bits) % 8:
            self.bits.append(0)
    def bytes(self):
        self.align()
        return bytes(int(''.join(map(str, self.bits[i:i + 8])), 2) for i in range(0, len(self.bits), 8))

def main(src, dst, bitrate):
    frames = list(adts_frames(open(src, 'rb').read()))
    profile, sf_index, channel_config, _ = frames[0]
    assert channel_config in (1, 2)
    b = Bits()
    for c in b'ADIF':
        b.put(c, 8)
    b.put(0, 1)            # copyright_id_present
    b.put(0, 1)            # original_copy
    b.put(0, 1)            # home
    b.put(0, 1)            # bitstream_type: constant rate
    b.put(bitrate, 23)
    b.put(0, 4)            # num_program_config_elements - 1
    b.put(0, 20)           # adif_buffer_fullness
    b.put(0, 4)            # element_instance_tag
    b.put(profile, 2)      # object_type
    b.put(sf_index, 4)
    b.put(1, 4)            # num_front_channel_elements
    b.put(0, 4)            # num_side_channel_elements
    b.put(0, 4)            # num_back_channel_elements
    b.put(0, 2)            # num_lfe_channel_elements
    b.put(0, 3)            # num_assoc_data_elements
    b.put(0, 4)            # num_valid_cc_elements
    b.put(0, 1)            # mono_mixdown_present
    b.put(0, 1)            # stereo_mixdown_present
    b.put(0, 1)            # matrix_mixdown_idx_present
    b.put(1 if channel_config == 2 else 0, 1)  # front_element_is_cpe
    b.put(0, 4)            # front_element_tag_select
    b.align()
    b.put(0, 8)            # comment_field_bytes
    out = b.bytes() + b''.join(f[3] for f in frames)
    open(dst, 'wb').write(out)
    print(len(b.bytes()), 'header bytes,', len(frames), 'blocks')

if __name__ == '__main__':
    main(sys.argv[1], sys.argv[2], int(sys.argv[3]))
