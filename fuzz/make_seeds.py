#!/usr/bin/env python3
"""Writes the seed corpus of each fuzz target into fuzz/corpus/<target>/.

Every seed is made here, from the test suite's own MD2 model builder; nothing comes from outside.
Run it again after changing a seed; the files it writes are committed.

Input layouts (see each target's header comment):
  edit_skins_fuzzer:   option bits (1 byte), model length (2 bytes, little-endian), model, answers
  answer_field_fuzzer: limit selector (1 byte: odd = 4096, even n = n/2 + 1), stream
  key_editor_fuzzer:   terminal width (1 byte), key bytes
"""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))

from md2model import HEADER_SIZE, build_md2, header_field  # noqa: E402

VERBOSE = 1
FULL_LIMIT = 1  # odd selector: the program's 4096-byte field limit


def job_input(model: bytes, answers: bytes = b"", options: int = 0) -> bytes:
    assert len(model) <= 0xFFFF
    return bytes([options]) + struct.pack("<H", len(model)) + model + answers


def edit_skins_seeds():
    one = build_md2([b"models/monsters/ogre/ogre.pcx"])
    three = build_md2([b"players/male/grunt.pcx", b"players/male/cipher.pcx", b"players/male/claymore.pcx"])
    end = len(three)
    full_name = b"textures/" + b"x" * 55  # 64 bytes, no terminator in the file
    raw = (full_name + b"skins/a.pcx" + b"\0" + b"junk after zero".ljust(52, b"\0"))
    return {
        "one_skin": job_input(one, b"models/monsters/ogre/ogre_red.pcx\n"),
        "one_skin_verbose": job_input(one, b"new.pcx\r\n", VERBOSE),
        "three_skins_quotes_commas": job_input(three, b'"a, b.pcx" tail\r\nsecond.pcx,  third.pcx \r'),
        "three_skins_answers_end_early": job_input(three, b"only-one.pcx"),
        "three_skins_no_answers": job_input(three),
        "long_answer_100": job_input(one, b"d/" * 50 + b"\n"),
        "answer_line_5000": job_input(three, b"L" * 5000 + b"\nlast.pcx\n"),
        "answer_zero_byte": job_input(three, b"zero\0byte.pcx\n\0\n\"q\0\"\n"),
        "answer_high_bytes": job_input(one, bytes(range(128, 256)) + b"\n"),
        "stored_names_unterminated": job_input(build_md2([], raw_skin_fields=raw), b"a\nb\n"),
        "table_past_end": job_input(build_md2([b"a.pcx", b"b.pcx"], overrides={"skin_offset": end + 40}), b"x\ny\n"),
        "table_partly_past_end": job_input(three[:HEADER_SIZE + 70], b"p\nq\nr\n"),
        "table_over_header": job_input(build_md2([b"a.pcx"], overrides={"skin_offset": 12}), b"x\n"),
        "table_over_model_data": job_input(
            build_md2([b"a.pcx"], overrides={"skin_offset": header_field(one, "texcoord_offset") - 32}), b"x\n"),
        "table_out_of_reach": job_input(build_md2([b"a.pcx"], overrides={"skin_offset": 0x7FFFFFFF}), b"x\n"),
        "count_not_allocatable": job_input(
            build_md2([b"a.pcx"], overrides={"skin_count": 0x80000000, "skin_offset": end + 64}), b"x\n"),
        "count_all_bits": job_input(build_md2([b"a.pcx"], overrides={"skin_count": 0xFFFFFFFF}), b"x\n"),
        "no_skins": job_input(build_md2([]), b"", VERBOSE),
        "wrong_magic_lower_case": job_input(b"idp2" + one[4:], b"x\n"),
        "magic_only": job_input(b"IDP2", b"x\n", VERBOSE),
        "header_cut_at_3": job_input(b"IDP", b"x\n"),
        "header_cut_at_22": job_input(one[:22], b"x\n"),
        "header_cut_at_44": job_input(one[:44], b"x\n"),
        "header_cut_at_47": job_input(one[:47], b"x\n"),
        "empty_model": job_input(b"", b"x\n"),
    }


def answer_field_seeds():
    small = lambda n: bytes([2 * (n - 1)])  # noqa: E731  even selector: a limit of n bytes
    full = bytes([FULL_LIMIT])
    return {
        "commas_and_line_ends": full + b"a,b\r\nc\nd\re\r\r\n",
        "quoted_with_comma": full + b'  "x, y" tail\n"z"  ,next',
        "quote_inside_and_unclosed": full + b'ab"cd"\n"unclosed, to the end\nafter',
        "blanks": full + b" \t lead\t, trail \t\n\t\t",
        "zero_bytes": full + b"zero\0byte\n\0\n\"\0\"",
        "high_bytes": full + bytes(range(128, 256)) + b",\xff\n",
        "line_5000": full + b"L" * 5000 + b"\nnext",
        "field_4096_then_quote": full + b'"' + b"Q" * 4096 + b'" , x\n',
        "empty_fields": full + b",,\n\r\n\r,",
        "quotes_only": full + b'"""\n""\n"',
        "limit_5": small(5) + b"abcdefghij,klmno\r\n\"pqrst\"uv",
        "limit_1": small(1) + b'ab"c\r\nd',
    }


def write_corpus(target, seeds):
    directory = os.path.join(HERE, "corpus", target)
    os.makedirs(directory, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(directory, name), "wb") as out:
            out.write(data)


def main():
    write_corpus("edit_skins_fuzzer", edit_skins_seeds())
    write_corpus("answer_field_fuzzer", answer_field_seeds())


if __name__ == "__main__":
    main()
