#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the ZOR4Socket developers
"""Writes the seed corpus of the fuzz targets into fuzz/corpus/<target>/.

Run it again after changing a seed here. The files with hash names beside them were
added by libFuzzer's merge (fuzz_<target> -merge=1 fuzz/corpus/<target> NEW_DIR):
inputs of earlier fuzzing runs that reach paths the named seeds do not. scripts/fuzz
itself keeps what it finds in its build folder, not in the committed corpus.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def body(text=None, count=None, extra=b""):
    if text is None and count is None:
        return b"\xff\xff\xff\xff"
    units = (text or "").encode("utf-16-be")
    if count is None:
        count = len(units)
    return struct.pack(">I", count) + units + extra


def packet(text="", raw_body=None, declared=None, trailer=b"PACKET_END"):
    b = raw_body if raw_body is not None else body(text)
    n = len(b) + 10 if declared is None else declared
    digits = n if isinstance(n, bytes) else ("%08d" % n).encode()[-8:]
    return b"PACKET_START" + digits + b + trailer


def decoder_seed(stream, sizes=(), keep=False):
    assert len(sizes) < 16
    return bytes([len(sizes) | (0x10 if keep else 0)]) + bytes(s - 1 for s in sizes) + stream


AB = packet("AB")
EMPTY = packet("")
assert len(AB) == 38 and len(EMPTY) == 34

decoder = {
    "ab": decoder_seed(AB),
    "empty_line": decoder_seed(EMPTY),
    "ab_byte_by_byte": decoder_seed(AB, [1]),
    "two_packets_one_read": decoder_seed(AB + packet("second")),
    "split_in_marker_and_digits": decoder_seed(AB + AB, [5, 10, 3, 200]),
    "stray_bytes_before": decoder_seed(b"xx\x00garbagePACKET_" + AB),
    "bad_header": decoder_seed(b"PACKET_STARTabcdefgh" + AB),
    "header_blanks_and_sign": decoder_seed(packet("AB", declared=b"  +00018")),
    "header_negative": decoder_seed(packet("AB", declared=b"-0000001") + AB),
    "header_below_ten": decoder_seed(b"PACKET_START00000005PACKET_END" + AB),
    "bad_trailer": decoder_seed(packet("AB", trailer=b"PACKET_XXX") + packet("next")),
    "marker_inside_bad_packet": decoder_seed(
        packet(raw_body=body("outer") + AB + b"junk", trailer=b"NOT_THE_END") + AB, [7]),
    "declared_ten_only_trailer": decoder_seed(b"PACKET_START00000010PACKET_END"),
    "null_string": decoder_seed(packet(raw_body=body())),
    "odd_count": decoder_seed(packet(raw_body=body("AB", count=3))),
    "count_past_end": decoder_seed(packet(raw_body=body("AB", count=40))),
    "count_ffff_fffe": decoder_seed(packet(raw_body=b"\xff\xff\xff\xfe\x00A")),
    "short_count": decoder_seed(packet(raw_body=b"\x00\x00")),
    "bytes_after_string": decoder_seed(packet(raw_body=body("A", extra=b"\x00B\x00C"))),
    "declared_99999999": decoder_seed(b"PACKET_START99999999" + AB + b"x" * 200 + AB, [64]),
    "garbage_then_split_marker": decoder_seed(bytes(range(256)) * 8 + b"PACKET_STAR" + AB[11:], [200, 255, 1]),
    "marker_split_after_garbage": decoder_seed(b"z" * 300 + AB, [256, 50, 3]),
    "cjk_surrogates_placeholder": decoder_seed(packet("10015:^_^:0:^_^:1:^_^:\u4e2d\u6587 \U0001F600 %1"), [9]),
    "many_small_packets": decoder_seed(b"".join(packet(str(i)) for i in range(40)), [13, 17]),
    "kept_packets": decoder_seed(b"junk" + AB + packet(raw_body=body("AB", count=3)) + EMPTY, [9], keep=True),
}

line_seeds = {
    "answer_pending_1": "10015:^_^:0:^_^:1:^_^:payload",
    "request_with_id": "7:^_^:1:^_^:42:^_^:req",
    "empty_payload": "7:^_^:0:^_^:99:^_^:",
    "category_not_a_number": "abc:^_^:0:^_^:0:^_^:x",
    "blanks_and_signs": " +7 :^_^:FALSE:^_^: 3 :^_^:x",
    "flag_mixed_case": "1:^_^:FaLsE:^_^:2:^_^:p",
    "flag_other_text": "1:^_^:yes:^_^:2:^_^:p",
    "id_max": "1:^_^:true:^_^:18446744073709551615:^_^:max",
    "id_overflow": "1:^_^:0:^_^:18446744073709551616:^_^:overflow",
    "category_overflow": "2147483648:^_^:1:^_^:1:^_^:over",
    "category_min": "-2147483648:^_^:1:^_^:1:^_^:min",
    "negative_id": "1:^_^:0:^_^:-1:^_^:neg",
    "five_fields": "1:^_^:0:^_^:3:^_^:a:^_^:b",
    "three_fields": "1:^_^:0:^_^:3",
    "four_empty_fields": ":^_^::^_^::^_^:",
    "overlapping_separators": "1:^_^:^_^:0:^_^:4:^_^:x",
    "near_separator_at_end": "1:^_^:0:^_^:7x^_^:",
    "cjk_and_placeholder": "7:^_^:0:^_^:5:^_^:\u4e2d\u6587 %1 \U0001F600",
    "empty": "",
    "creator_makes_nothing": "8:^_^:1:^_^:1:^_^:x",
    "creator_pointer_empty": "9:^_^:0:^_^:77:^_^:x",
}

def write(target, seeds):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)

write("decoder", decoder)
line = {name: b"\x00" + text.encode("utf-8") for name, text in line_seeds.items()}
# Mode 1: raw UTF-16 code units, here with an unpaired surrogate in the payload.
line["utf16_unpaired_surrogate"] = b"\x01" + "7:^_^:1:^_^:6:^_^:a\ud800b".encode("utf-16-le", "surrogatepass")
write("line", line)
