"""pathmend-batch's undo journal: a real rewrite records every model it changes, names the journal
on its summary's last line, and `undo` puts every table back byte for byte, refusing a model that
changed since; a run that writes nothing leaves no journal; a journal that cannot be read is a
usage error before anything is written."""
import json
import os
import subprocess
import unittest
from pathlib import Path

from md2model import build_md2
from support import ON_WINDOWS, PATHMEND_BATCH, RUNNER, TempDir


def batch(args, cwd=None, env=None):
    result = subprocess.run([*RUNNER, str(PATHMEND_BATCH), *args], cwd=cwd, env=env, timeout=120,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    return result.stdout, result.stderr, result.returncode


def make_tree(directory, count=20):
    models = {}
    for k in range(count):
        path = directory / "tree" / f"d{k % 3}" / f"m{k:02}.md2"
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(build_md2([b"models\\monster%d\\skin.pcx" % k, b"keep.png", b""], frames=1 + k % 2))
        models[path] = path.read_bytes()
    # A name that is no UTF-8: the journal keeps its path's bytes.
    odd = directory / "tree" / "odd\udcff.md2"
    odd.write_bytes(build_md2([b"A.PCX"]))
    models[odd] = odd.read_bytes()
    return models


class UndoJournal(unittest.TestCase):
    def test_a_mistaken_rewrite_is_undone_by_the_command_its_summary_names(self):
        with TempDir() as directory:
            models = make_tree(directory)
            env = dict(os.environ, XDG_STATE_HOME=str(directory / "state"))
            _, err, status = batch(["rewrite", "--slashes", "--lower", "tree"], cwd=directory, env=env)
            self.assertEqual(status, 0, err)
            last = err.rstrip(b"\n").split(b"\n")[-1]
            if ON_WINDOWS:
                # The user's local application data, and the path as it is typed back on Windows.
                self.assertRegex(last, rb"(?i)^undo: pathmend-batch undo c:\\users\\[^\\]+\\AppData\\Local"
                                 rb"\\pathmend\\rewrite-\d{8}-\d{6}\.jsonl$")
            else:
                self.assertRegex(last, rb"^undo: pathmend-batch undo " + str(directory).encode()
                                 + rb"/state/pathmend/rewrite-\d{8}-\d{6}\.jsonl$")
            journal = last.split(b" ", 3)[3].decode()
            on_host = journal
            if ON_WINDOWS:
                on_host = subprocess.run(["winepath", "-u", journal], stdout=subprocess.PIPE,
                                         stderr=subprocess.DEVNULL, check=True).stdout.decode().strip()
            records = [json.loads(line) for line in Path(on_host).read_bytes().splitlines()]
            self.assertEqual(len(records), len(models))
            self.assertEqual({"path", "device", "inode", "size", "offset", "old", "new"}, set(records[0]))
            self.assertTrue(all(path.read_bytes() != data for path, data in models.items()))

            for dry in (["--dry-run"], [], []):  # the second undo finds nothing left to do
                out, err, status = batch(["undo", *dry, journal], cwd=directory)
                self.assertEqual((out, status), (b"", 0), err)
            self.assertIn(b"restored 0 of 21 models", err)
            for path, data in models.items():
                self.assertEqual(path.read_bytes(), data, path)

    def test_a_tree_of_several_batches_says_what_a_run_without_journal_says_and_is_undone_whole(self):
        # 300 models (several batches of the journal's syncs), among them models refused at
        # the reading and at the renaming: the messages and the summary are those of the same
        # run with --no-undo, in the same order, and undo puts every table back.
        def tree(root):
            models = {}
            for k in range(300):
                path = root / "tree" / f"d{k % 4}" / f"m{k:03}.md2"
                path.parent.mkdir(parents=True, exist_ok=True)
                if k % 37 == 5:
                    data = b"not a model"
                elif k % 41 == 7:
                    data = build_md2([b"models\\" + b"n" * 60])  # too long once renamed
                else:
                    data = build_md2([b"models\\m%d\\skin.pcx" % k, b"keep.png"])
                path.write_bytes(data)
                models[path] = data
            return models

        with TempDir() as directory:
            (directory / "a").mkdir()
            (directory / "b").mkdir()
            plain = tree(directory / "a")
            journaled = tree(directory / "b")
            rules = ["--slashes", "--replace", "models/=models_new/"]
            _, without, status_without = batch(["rewrite", *rules, "--no-undo", "tree"], cwd=directory / "a")
            _, with_journal, status_with = batch(["rewrite", *rules, "--undo", "../j.jsonl", "tree"],
                                                 cwd=directory / "b")
            self.assertEqual(status_with, status_without)
            self.assertEqual(status_with, 1)
            self.assertIn(b"ERROR: ", without)
            lines = with_journal.split(b"\n")
            self.assertEqual(lines[-2], b"undo: pathmend-batch undo ../j.jsonl")
            self.assertEqual(b"\n".join(lines[:-2]) + b"\n", without)
            self.assertEqual({p.relative_to(directory / "b"): p.read_bytes() for p in journaled},
                             {p.relative_to(directory / "a"): p.read_bytes() for p in plain})
            _, err, status = batch(["undo", "../j.jsonl"], cwd=directory / "b")
            self.assertEqual(status, 0, err)
            for path, data in journaled.items():
                self.assertEqual(path.read_bytes(), data, path)

    def test_a_model_changed_since_the_rewrite_is_refused_and_left_as_it_is(self):
        with TempDir() as directory:
            models = make_tree(directory, count=3)
            _, err, status = batch(["rewrite", "--ext", "tga", "--undo", "j.jsonl", "tree"], cwd=directory)
            self.assertEqual(status, 0, err)
            changed, replaced, kept = sorted(p for p in models if "odd" not in str(p))
            data = bytearray(changed.read_bytes())
            data[68] = ord("Z")
            changed.write_bytes(bytes(data))
            replacement = replaced.read_bytes()
            copy = replaced.with_suffix(".new")
            copy.write_bytes(replacement)  # the same bytes in another file, put in its place
            os.replace(copy, replaced)
            _, err, status = batch(["undo", "j.jsonl"], cwd=directory)
            self.assertEqual(status, 1)
            for path in (changed, replaced):
                self.assertIn(b"ERROR: " + str(path.relative_to(directory)).encode()
                              + b": changed since the rewrite; left as it is\n", err)
            self.assertIn(b"restored 2 of 4 models; 2 refused", err)
            self.assertEqual(changed.read_bytes(), bytes(data))
            self.assertEqual(replaced.read_bytes(), replacement)
            self.assertEqual(kept.read_bytes(), models[kept])

    def test_runs_that_write_nothing_leave_no_journal(self):
        with TempDir() as directory:
            make_tree(directory, count=2)
            env = dict(os.environ, XDG_STATE_HOME=str(directory / "state"))
            for args in (["--dry-run"], ["--no-undo"], ["--replace", "nothing=x"]):
                _, err, status = batch(["rewrite", "--lower", *args, "tree"], cwd=directory, env=env)
                self.assertNotIn(b"undo", err)
                self.assertFalse((directory / "state").exists(), args)

    def test_an_unreadable_journal_is_a_usage_error_and_nothing_is_written(self):
        with TempDir() as directory:
            models = make_tree(directory, count=2)
            _, err, _ = batch(["rewrite", "--lower", "--undo", "j.jsonl", "tree"], cwd=directory)
            journal = (directory / "j.jsonl").read_bytes()
            lines = journal.split(b"\n")
            (directory / "bad.jsonl").write_bytes(lines[0] + b"\n{\"path\": 1}\n" + lines[1] + b"\n")
            before = {path: path.read_bytes() for path in models}
            out, err, status = batch(["undo", "bad.jsonl"], cwd=directory)
            self.assertEqual((out, status), (b"", 2))
            self.assertIn(b"bad.jsonl line 2: no readable \"path\"", err)
            self.assertEqual({path: path.read_bytes() for path in models}, before)
            _, err, status = batch(["rewrite", "--ext", "bmp", "--undo", "j.jsonl", "tree"], cwd=directory)
            self.assertEqual(status, 1)
            self.assertIn(b": not written: the undo journal could not be written: j.jsonl: File exists\n", err)
            self.assertEqual({path: path.read_bytes() for path in models}, before)
            self.assertEqual((directory / "j.jsonl").read_bytes(), journal)


if __name__ == "__main__":
    unittest.main()
