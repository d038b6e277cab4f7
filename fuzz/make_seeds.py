#!/usr/bin/env python3
"""Writes the seed corpus of each fuzz target into fuzz/corpus/<target>/.

Every seed is made here, from the test suite's own MD2 model builder; nothing comes from outside.
Run it again after changing a seed; the files it writes are committed.

Input layouts (see each target's header comment):
  edit_skins_fuzzer:   option bits (1 byte), model length (2 bytes, little-endian), model, answers
  answer_field_fuzzer: limit selector (1 byte: odd = 4096, even n = n/2 + 1), pipe chunk size
                       (1 byte, 0 = all at once), stream
  pak_directory_fuzzer: a pak's bytes after its first four ("PACK" is put in front)
  zip_directory_fuzzer: a zip archive's bytes after its first two ("PK" is put in front)
  plan_fuzzer:         name forms (1 byte: even = this platform's, odd = the tests' code page),
                       the plan's text
  journal_fuzzer:      an undo journal's text
  key_editor_fuzzer:   flags (1 byte: 1 = UTF-8, 2 = to a file), terminal width (1 byte), prompt
                       width (1 byte), key bytes with 0xFF 0x00 = pause, 0xFF 0x01 w = resize to w,
                       0xFF 0x02 = end of a block read, 0xFF 0x03 = a whole redraw (stopped and
                       continued), 0xFF 0xFF = the byte 0xFF
"""
import json
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))

from archives import build_pak, build_zip  # noqa: E402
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
        "table_ends_at_file_end": job_input(
            build_md2([b"a.pcx"], overrides={"skin_offset": len(one)}) + b"last.pcx".ljust(64, b"\0"), b"x\n"),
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
    def small(n, chunk=0):  # even selector: a limit of n bytes
        return bytes([2 * (n - 1), chunk])

    full = bytes([FULL_LIMIT, 0])
    chunked = lambda n: bytes([FULL_LIMIT, n])  # noqa: E731  the pipe delivers n bytes at a time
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
        "chunks_of_1": chunked(1) + b' "a, b" c\r\nd,e\r\rf',
        "chunks_of_3_crlf_split": chunked(3) + b"ab\r\ncd\r\nef\r\n",
        "chunks_of_7_long_line": chunked(7) + b"M" * 4200 + b"\r\nnext",
        "limit_3_chunks_of_2": small(3, 2) + b"abcdef\r\n\"ghij\" ,k",
    }


PAUSE = b"\xff\x00"  # no byte within the escape delay
UTF8 = 1
TO_FILE = 2


BLOCK_END = b"\xff\x02"  # the end of one read from the terminal
REDRAW = b"\xff\x03"  # the program was stopped and continued: the edit drawn whole


def resize(width: int) -> bytes:
    return b"\xff\x01" + bytes([width])


def keys(flags: int, width: int, prompt_width: int, key_bytes: bytes) -> bytes:
    return bytes([flags, width, prompt_width]) + key_bytes


def key_editor_seeds():
    left, right, up, down = b"\x1b[D", b"\x1b[C", b"\x1b[A", b"\x1b[B"
    return {
        "typed_name_enter": keys(0, 80, 14, b"models/ogre.pcx\r"),
        "typed_in_blocks": keys(0, 80, 14, b"mod" + BLOCK_END + b"els/" + BLOCK_END + left * 2 + b"\x08" + BLOCK_END
                                + b"x\x1b[" + BLOCK_END + b"3~" + BLOCK_END + b"\r"),
        "paste_in_one_block_utf8": keys(UTF8, 20, 14, "ünïcödé/skïn.pcx".encode() * 3 + left * 5 + b"\x7f" * 3 + b"\r"),
        "edit_in_the_middle": keys(0, 80, 14, b"skin.pcx" + left * 4 + b"_red" + b"\x1b[H" + b"x" + b"\x1b[F\n"),
        "home_end_delete_forms": keys(0, 80, 14, b"abc\x1b[1~\x1b[3~\x1b[4~\x1b[3~\x1b[7~\x1b[8~\x1bOH\x1bOF\r"),
        "backspace_both_codes": keys(0, 80, 14, b"abcd\x08\x7f" + left + b"\x08\r"),
        "lone_esc_and_esc_esc": keys(0, 80, 14, b"abc\x1b" + PAUSE + b"def\x1b\x1b" + PAUSE + b"g\r"),
        "tab_stops": keys(0, 80, 14, b"\tab\tabcdefgh\t" + left * 3 + b"\t\r"),
        "up_down_long_text": keys(0, 10, 14, b"x" * 45 + up + up + b"Y" + down + b"Z" + up * 9 + b"\r"),
        "ss3_and_function_keys": keys(0, 80, 0, b"ab\x1bOD\x1bOC\x1bOP\x1b[[A\x1b[15~\x1b[24~\x1b[2~\x1b[5~\x1b[6~\x1bOM"),
        "modifiers_and_unknown": keys(0, 80, 0, b"a\x1b[1;5D\x1b[?25h\x1b[99~\x1b[1$x\x1b[" + b"9" * 40 + b"A\x1bx\r"),
        "sequence_cut_short": keys(0, 80, 0, b"\x1b[1\x1b[3" + PAUSE + b"q\x1bO" + PAUSE + b"\r"),
        "control_bytes": keys(0, 80, 0, bytes(range(0, 32)) + b"\r"),
        "high_bytes_8bit": keys(0, 80, 14, bytes(range(0x80, 0xFF)) + b"\xff\xff\r"),
        "utf8_characters": keys(UTF8, 80, 14, "é€😀ñ".encode() + left * 2 + b"\x08" + b"\x1b[3~" + b"\r"),
        "utf8_wide_at_row_end": keys(UTF8, 5, 3, "日本語テキスト".encode() + b"\x1b[H\x1b[3~" + down + b"\r"),
        "utf8_broken_sequences": keys(UTF8, 80, 0, b"\xc3x\xe2\x82y\xa9\xf0\x9f\x98" + PAUSE + b"\xed\xa0\x80\r"),
        "width_one_and_zero": keys(0, 1, 0, b"abc" + up + b"d" + resize(2) + down + b"\r"),
        "width_zero": keys(0, 0, 5, b"abc" + up + down + b"\x1b[3~\r"),
        "prompt_fills_row": keys(0, 14, 14, b"abcdefghijklmnopqrstu" + left * 20 + b"\x08\r"),
        "resize_while_editing": keys(0, 80, 14, b"a" * 100 + resize(7) + left * 50 + b"Q" + resize(200) + b"\r"),
        "to_a_file": keys(TO_FILE, 80, 14, b"abc" + left + b"\x08\x1b[3~\x1b" + PAUSE + b"xyz\r"),
        "to_a_file_utf8": keys(TO_FILE | UTF8, 80, 14, "añb".encode() + left + b"\x08\r"),
        "two_lines": keys(0, 80, 14, b"first\rsecond" + left + b"\n"),
        "redraw_after_continue": keys(UTF8, 10, 14, b"abc\x9b\xc3\xa9\x1b[" + REDRAW + b"D" + REDRAW + resize(4)
                                      + REDRAW + b"x\r"),
        # Found by this target: a lead byte typed before a lone continuation byte joined the two
        # into one character with the cursor inside it.
        "regression_cursor_inside_joined_character": keys(UTF8, 1, 0, b"\x8a\x1b[A\xc8"),
    }


def pak_directory_seeds():
    model = build_md2([b"models/tank/skin.pcx"])
    sound = build_pak([("models/tank/tris.md2", model), ("pics/skin.pcx", b"PCX"), ("empty", b"")])
    return {name: pak[4:] for name, pak in {
        "sound": sound,
        "no_members": build_pak([]),
        "parent_component": build_pak([("a/../../b.md2", model)]),
        "name_not_terminated": build_pak([(b"n" * 56, b"x")]),
        "same_name_twice": build_pak([("a.md2", b"1"), ("a.md2", b"2")]),
        "file_and_directory": build_pak([("a", b"1"), ("a/b.md2", b"2")]),
        "overlapping": sound[:12 + len(model) + 3] + sound[12 + len(model) + 3:].replace(
            (12 + len(model)).to_bytes(4, "little"), (20).to_bytes(4, "little"), 1),
    }.items()}


def zip_directory_seeds():
    model = build_md2([b"models/tank/skin.pcx"])
    members = [("models/", b""), ("models/tank/tris.md2", model), ("readme.txt", b"text " * 40)]
    deflated = build_zip(members)
    with_comment = deflated[:-2] + (7).to_bytes(2, "little") + b"comment"
    return {name: archive[2:] for name, archive in {
        "deflated": deflated,
        "stored": build_zip(members, method=0),
        "with_comment": with_comment,
        "empty": build_zip([]),
        "parent_component": build_zip([("../x.md2", model)]),
    }.items()}


def plan_line(path: bytes, skin: int, old: bytes, new: bytes) -> bytes:
    return b"\t".join([path, b"%d" % skin, old, new]) + b"\n"


def plan_seeds():
    own, code_page = b"\0", b"\1"
    two = plan_line(b"mod/models/a.md2", 1, b"Models\\\\A.PCX", b"models/a.pcx") + plan_line(
        b"mod/models/a.md2", 2, b"b.pcx", b"b.tga")
    return {
        "two_skins": own + two,
        "escapes_everywhere": own + plan_line(b"t\\tab\\x01.md2", 3, b"a\\tb\\\\c\\n\\r\\xff\\xc2\\x9b",
                                              "caf\u00e9 \u20ac".encode()),
        "crlf_blank_lines": own + two.replace(b"\n", b"\r\n") + b"\n\r\n",
        "byte_order_mark_in_first_path": own + b"\xef\xbb\xbf" + two,
        "interleaved_models_and_repeat": own + two + plan_line(b"b.md2", 1, b"x", b"y") + two,
        "archive_member": own + plan_line(b"pak0.pak:models/x/tris.md2", 1, b"X.PCX", b"x.pcx"),
        "names_63_and_64": own + plan_line(b"m.md2", 1, b"o" * 64, b"n" * 63),
        "no_line_end": own + b"m.md2\t4294967295\ta\tb",
        "bad_field_count": own + two + b"m.md2\t1\ta\n",
        "bad_number": own + plan_line(b"m.md2", 0, b"a", b"b") + b"m.md2\t01\ta\tb\n",
        "bad_escape": own + b"m.md2\t1\ta\\q\tb\\x4\n",
        "new_too_long": own + plan_line(b"m.md2", 1, b"a", b"n" * 64),
        "same_skin_twice": own + plan_line(b"m.md2", 1, b"a", b"b") + plan_line(b"m.md2", 1, b"a", b"c"),
        "code_page_names": code_page + plan_line(b"m.md2", 1, "caf\u00e9".encode(), ("\u00e9" * 40).encode())
        + plan_line(b"m.md2", 2, b"\\x81z", b"\\x81\\xe9") + plan_line(b"m.md2", 3, b"a", b"caf\\xe9"),
        "empty": own,
    }


def journal_record(path, old: bytes, new: bytes, size=1000, offset=68) -> bytes:
    value = {"bytes": path.hex()} if isinstance(path, bytes) else path
    return (json.dumps({"path": value, "device": 2049, "inode": 131075, "size": size, "offset": offset,
                        "old": old.hex(), "new": new.hex()}, separators=(",", ":"), ensure_ascii=False)
            .encode() + b"\n")


def journal_seeds():
    old = b"models\\a.pcx".ljust(64, b"\0") + b"b.pcx".ljust(64, b"\0")
    new = b"models/a.pcx".ljust(64, b"\0") + b"b.pcx".ljust(64, b"\0")
    one = journal_record("tree/d0/m00.md2", old, new)
    return {
        "one_record": one,
        "two_records_blank_line": one + b"\n" + journal_record("tree/caf\u00e9.md2", new[:64], old[:64]),
        "path_as_bytes": journal_record(b"tree/odd\xff.md2", old, new),
        "last_line_cut_short": one + one[:40],
        "table_past_the_file": journal_record("m.md2", old, new, size=100),
        "tables_of_two_sizes": one.replace(new.hex().encode(), new[:64].hex().encode()),
        "not_json": one + b"{not json\n",
        "upper_case_hex": one.replace(b"6d6f", b"6D6F"),
        "negative_number": one.replace(b'"device":2049', b'"device":-1'),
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
    write_corpus("key_editor_fuzzer", key_editor_seeds())
    write_corpus("pak_directory_fuzzer", pak_directory_seeds())
    write_corpus("zip_directory_fuzzer", zip_directory_seeds())
    write_corpus("plan_fuzzer", plan_seeds())
    write_corpus("journal_fuzzer", journal_seeds())


if __name__ == "__main__":
    main()
