"""What a result of the workflow rests on, from the program's own record.

Every run of the program lists in <prefix>.files.lst the program itself
(the executable that ran, its digest and version), the files it read and
the files it wrote, each with the SHA-256 digest of its content.  A rule of
the workflow that ran the program keeps that record in its .done file,
beside the digest of the rule's settings and the run's outcome, and the
identity (size, dates, inode) that each written file had at the end of the
job, so that a later look at a file that kept it needs no second read.

Used by the Snakefile (which of the earlier runs still stand) and from the
rules (a job's check of the fit's files it read; the join's check of every
part and the fit, and of the parts' gene lists against the list cut anew),
and by join_parts.sh, which checks the records of parts run by hand (and of
the fit whose files they read) from the files beside them:

    python3 run_record.py done <done> <settings digest> <outcome> <program record> [<fit's done>]
    python3 run_record.py join <digest cache> <fit's done> <gene list> (<part's done> <part's genes>)...
    python3 run_record.py parts [-d <digest cache>] < <the parts, a line each>

Each check ends with status 1 and a message naming the file, the runs that
read it and what to do, when a result does not rest on the inputs it must.
"""

import errno
import hashlib
import json
import os
import stat
import sys

HEADER = "ROLE\tSHA256\tBYTES\tFILE"
# The role of the program's own row: "program <version>".
PROGRAM = "program "
HERE = os.path.dirname(os.path.abspath(__file__))
# The ending of a fit's estimates, which every job of a study in parts reads (--est).
ESTIMATES = ".poly.est.res"
UNESCAPE = {"\\": "\\", "t": "\t", "n": "\n", "r": "\r"}


def unescape(text):
    """A name as the program's record writes it: tabs, line ends and backslashes escaped."""
    out, k = [], 0
    while k < len(text):
        if text[k] == "\\" and k + 1 < len(text) and text[k + 1] in UNESCAPE:
            out.append(UNESCAPE[text[k + 1]])
            k += 2
        else:
            out.append(text[k])
            k += 1
    return "".join(out)


def escape(text):
    return text.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n").replace("\r", "\\r")


def same_path(path):
    return os.path.normpath(path)


def identity(path):
    """Size, dates and inode: what a rewrite, even one that keeps the date, changes."""
    try:
        st = os.stat(path)
    except OSError:
        return None
    return "{}\t{}\t{}\t{}".format(st.st_size, st.st_mtime_ns, st.st_ctime_ns, st.st_ino)


class Record:
    """A run's record: the files it read and wrote, its settings and outcome."""

    def __init__(self):
        self.settings = None
        self.outcome = None
        self.read = []  # (path, digest, bytes)
        self.wrote = []  # (path, digest, bytes)
        self.held = {}  # path: identity at the end of the job
        self.program = None  # (path, digest, bytes, version) of the executable that ran


def read_record(path):
    """The program's record, or a .done that holds one; None when it cannot be read."""
    record = Record()
    try:
        with open(path, encoding="utf-8", errors="surrogateescape") as lines:
            for line in lines:
                fields = line.rstrip("\n").split("\t")
                kind = fields[0]
                if kind.startswith(PROGRAM) and len(fields) == 4:
                    record.program = (unescape(fields[3]), fields[1], fields[2], kind[len(PROGRAM):])
                elif kind in ("read", "wrote") and len(fields) == 4:
                    (record.read if kind == "read" else record.wrote).append((unescape(fields[3]), fields[1], fields[2]))
                elif kind == "held" and len(fields) == 6:
                    record.held[unescape(fields[5])] = "\t".join(fields[1:5])
                elif kind == "settings" and len(fields) == 2:
                    record.settings = fields[1]
                elif kind == "outcome" and len(fields) >= 2:
                    record.outcome = "\t".join(fields[1:])
                elif line.rstrip("\n") != HEADER and not line.startswith("#"):
                    return None
    except OSError:
        return None
    return record


def not_a_file(path):
    """What a path names that holds no content to digest (a named pipe, a
    device, a socket), or None: a regular file, a folder, or nothing."""
    try:
        mode = os.stat(path).st_mode
    except OSError:
        return None
    if stat.S_ISREG(mode) or stat.S_ISDIR(mode):
        return None
    if stat.S_ISFIFO(mode):
        return "a named pipe (FIFO)"
    if stat.S_ISSOCK(mode):
        return "a socket"
    return "a device"


def file_digest(path):
    """The digest of a regular file; an OSError for anything else: a named
    pipe, opened without waiting, is not read (it would wait for a writer,
    or take another process's data)."""
    fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK | getattr(os, "O_CLOEXEC", 0))
    with os.fdopen(fd, "rb") as data:
        if not stat.S_ISREG(os.fstat(fd).st_mode):
            raise OSError(errno.EINVAL, "not a regular file", path)
        sha = hashlib.sha256()
        for block in iter(lambda: data.read(1 << 20), b""):
            sha.update(block)
    return sha.hexdigest()


class Digests:
    """The current digest of a file, read once for each identity: a cache of
    facts kept in a JSON file (path and identity: digest) beside those that
    the records give of the files their runs wrote."""

    def __init__(self, cache=None):
        self.known = {}
        if cache:
            try:
                with open(cache) as kept:
                    loaded = json.load(kept)
                if isinstance(loaded, dict):
                    self.known = loaded
            except (OSError, ValueError):
                pass
        self.found = {}

    def key(self, path):
        ident = identity(path)
        if ident is None:
            return None
        return os.path.abspath(path) + "\t" + ident

    def learn(self, path, ident, digest):
        """A written file's digest, from the record of the run that wrote it."""
        if ident is not None and digest != "NA":
            key = os.path.abspath(path) + "\t" + ident
            self.known.setdefault(key, digest)

    def of(self, path):
        """The digest of the file now; None when it is missing or cannot be read."""
        key = self.key(path)
        if key is None:
            return None
        if key not in self.known:
            try:
                self.known[key] = file_digest(path)
            except OSError:
                return None
        self.found[key] = self.known[key]
        return self.known[key]


def wrote_by(record):
    """The files a run wrote, by path: their digests."""
    return {same_path(path): digest for path, digest, _ in record.wrote} if record else {}


def stale(record, digests, fit_wrote=None):
    """Why a run's result no longer stands (a file it read changed, a file
    it wrote changed or went), or None.  The files in fit_wrote (path:
    digest) are judged by that digest, the fit's record of what it wrote,
    and not at all where it is None (a fit that runs again); any other file
    by its content now."""
    if record is None or record.settings is None or record.outcome is None:
        return "its record cannot be read"
    why = program_changed(record, digests)
    if why:
        return why
    fit_wrote = fit_wrote or {}
    for path, digest, _ in record.wrote:
        digests.learn(path, record.held.get(path), digest)
    for path, digest, _ in record.read:
        if digest == "NA":
            return "the run read [{}] without a digest (standard input, a pipe, or a file changed while read)".format(path)
        if same_path(path) in fit_wrote:
            if fit_wrote[same_path(path)] not in (None, digest):
                return "it read [{}] other than the fit wrote it".format(path)
        elif digests.of(path) != digest:
            return "[{}] {} since the run read it".format(path, "is gone" if not os.path.exists(path) else "changed")
    for path, digest, _ in record.wrote:
        if not os.path.exists(path):
            return "its [{}] is gone".format(path)
        if digests.of(path) != digest:
            return "its [{}] changed since the run wrote it".format(path)
    return None


def program_changed(record, digests):
    """Why the program a run ran is not the program now, or None."""
    if record.program is None:
        return "its record names no program (a version of the program that did not record itself ran it)"
    path, digest, _, _ = record.program
    if digest == "NA":
        return "the program that ran it [{}] could not be read for its digest".format(path)
    if digests.of(path) != digest:
        return "the program [{}] {} since it ran".format(
            path, "is gone" if not os.path.exists(path) else "changed (rebuilt, or replaced)")
    return None


def program_text(program):
    path, digest, _, version = program
    return "{} (version {}, [{}])".format(digest[:12], version, path)


def programs_differ(runs):
    """The runs (who, record) ran more than one program: the message, or None."""
    ran = {}
    for who, record in runs:
        if record is not None and record.program is not None:
            ran.setdefault(record.program[1], (record.program, []))[1].append(who)
    if len(ran) < 2:
        return None
    return "the runs ran {} programs: {}".format(
        len(ran), "; ".join("{} by {}".format(program_text(program), ", ".join(who)) for program, who in ran.values()))


def write_done(done, settings, outcome, program_record, fit_done=None):
    record = read_record(program_record)
    if record is None or record.settings is not None:
        sys.exit("The program wrote no record of its files [{}]: its run did not end as it should".format(program_record))
    if fit_done:
        fit = read_record(fit_done)
        if fit is None:
            sys.exit("The fit's record [{}] cannot be read: run the fit again (add --forcerun fit)".format(fit_done))
        fit_wrote = wrote_by(fit)
        for path, digest, _ in record.read:
            if same_path(path) in fit_wrote and fit_wrote[same_path(path)] != digest:
                sys.exit("The job read the fit's file [{}] other than the fit wrote it ({}): the fit's files were "
                         "changed or copied in since; run the workflow again, which runs the fit again".format(path, fit_done))
    lines = ["# The settings, the outcome and the files of a run of the program (its record " + program_record + ")",
             "settings\t" + settings, "outcome\t" + outcome]
    if record.program is not None:
        path, digest, size, version = record.program
        lines.append("{}{}\t{}\t{}\t{}".format(PROGRAM, version, digest, size, escape(path)))
    lines += ["{}\t{}\t{}\t{}".format(role, d, n, escape(p))
              for role, rows in (("read", record.read), ("wrote", record.wrote)) for p, d, n in rows]
    for path, _, _ in record.wrote:
        ident = identity(path)
        if ident is not None:
            lines.append("held\t{}\t{}".format(ident, escape(path)))
    temporary = "{}.{}".format(done, os.getpid())
    with open(temporary, "w", encoding="utf-8", errors="surrogateescape") as out:
        out.write("\n".join(lines) + "\n")
    os.replace(temporary, done)


def versions_differ(seen):
    """The files read in more than one version (seen: path: {digest: [who]}): a message each."""
    return ["[{}] was read in {} versions: {}".format(
        path, len(versions), "; ".join("{} by {}".format(d[:12], ", ".join(who)) for d, who in versions.items()))
        for path, versions in sorted(seen.items()) if len(versions) > 1]


def cut_digest(genes, i, n):
    """The digest of part i of n of the gene list as cut_gene_list.sh cuts it
    now, or the cut's message when it cannot be cut."""
    import subprocess

    cut = subprocess.run(["sh", os.path.join(HERE, "cut_gene_list.sh"), genes, str(i), str(n)],
                         stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if cut.returncode != 0:
        return None, cut.stderr.decode(errors="replace").strip()
    return hashlib.sha256(cut.stdout).hexdigest(), None


def cuts_differ(genes, parts):
    """The parts (who, record, their gene list) whose lists are not the cut
    of the gene list as it is now, part i of n in their order: a message each.
    A part reads its cut, never the list: an edit of the list after the cut
    (a gene's range narrowed, its name kept) shows here alone."""
    problems = []
    if not_a_file(genes):
        return ["the gene list [{}] is {}, not a file".format(genes, not_a_file(genes))]
    for i, (who, record, part_genes) in enumerate(parts):
        if record is None:
            continue
        read = [digest for path, digest, _ in record.read if same_path(path) == same_path(part_genes)]
        if not read:
            problems.append("{} did not read its genes [{}]".format(who, part_genes))
            continue
        digest, why = cut_digest(genes, i, len(parts))
        if digest is None:
            problems.append("the gene list [{}] as it is now is not cut into {} parts: {}".format(genes, len(parts), why))
            break
        if read[0] != digest:
            problems.append("{} tested the genes [{}], which are not part {} of {} of the gene list [{}] as it is now: "
                            "the list changed after it was cut".format(who, part_genes, i, len(parts), genes))
    return problems


def check_join(cache, fit_done, genes, part_pairs):
    """Every part and the fit rest on the same inputs and ran the same
    program, those are the files now, and each part's genes are its cut of
    the gene list as it is now."""
    digests = Digests(cache)
    fit = read_record(fit_done)
    problems = []
    why = stale(fit, digests)
    if why:
        problems.append("the fit ({}): {}".format(fit_done, why))
    fit_wrote = {same_path(p) for p, _, _ in fit.wrote} if fit else set()
    seen = {}  # path: {digest: [who]}
    runs = [("the fit", fit)]
    if fit:
        for path, digest, _ in fit.read:
            seen.setdefault(same_path(path), {}).setdefault(digest, []).append("the fit")
    parts = []
    for done, part_genes in part_pairs:
        part = read_record(done)
        why = stale(part, digests, wrote_by(fit))
        if why:
            problems.append("the part ({}): {}".format(done, why))
        parts.append(("the part ({})".format(done), part, part_genes))
        runs.append((done, part))
        if part is None:
            continue
        for path, digest, _ in part.read:
            if same_path(path) not in fit_wrote:
                seen.setdefault(same_path(path), {}).setdefault(digest, []).append(done)
    problems += versions_differ(seen)
    why = programs_differ(runs)
    if why:
        problems.append(why)
    problems += cuts_differ(genes, parts)
    if problems:
        sys.exit("The parts and the fit do not rest on the current inputs, so their tables are not joined:\n  " +
                 "\n  ".join(problems) + "\nRun the workflow again: what rests on a changed file runs again.")


def writer_of(path):
    """The record of the run that wrote a file, found as the program names
    it: <prefix>.files.lst beside <prefix>.<name>; (record's path, record,
    the digest it gives the file), or None."""
    folder, name = os.path.split(path)
    pieces = name.split(".")
    for k in range(len(pieces) - 1, 0, -1):
        candidate = os.path.join(folder, ".".join(pieces[:k]) + ".files.lst")
        if not os.path.isfile(candidate):
            continue
        record = read_record(candidate)
        for written, digest, _ in record.wrote if record else ():
            if os.path.abspath(written) == os.path.abspath(path):
                return candidate, record, digest
    return None


def tables_unwritten(part, record, digests):
    """The part's tables that its record does not give as its run wrote
    them: a message each.  A table is known by its name in the folder: a
    part's files may have been moved together since its run."""
    problems = []
    for table in (part + ".gene.res", part + ".gene.fail.lst"):
        if not os.path.exists(table):
            continue
        wrote = [d for p, d, _ in record.wrote if os.path.basename(p) == os.path.basename(table)]
        if not wrote:
            problems.append("[{}] is not among the files its part's run wrote, as its record [{}.files.lst] lists "
                            "them: a file of another run (remove it, or run the part again)".format(table, part))
        elif digests.of(table) not in wrote:
            problems.append("[{}] changed since its run wrote it (its record [{}.files.lst])".format(table, part))
    return problems


def fits_of(runs, problems, unrecorded):
    """The fits (who, record) whose estimates (<fit>.poly.est.res, given by
    --est) the runs read, by their records: the runs that made what a single
    run makes itself (the estimates, and an estimated relatedness and its
    eigendecomposition beside them), whose inputs are then the parts'
    inputs, where any other file (a GRM of the user's) is an input of the
    single run as well.  Every file a fit wrote that the runs read must be
    as its record gives it; estimates without their fit's record are
    unrecorded."""
    fits = {}  # record's path: (who, record)
    for who, record in runs:
        for path, digest, _ in record.read:
            if path.endswith(ESTIMATES) and digest != "NA":
                found = writer_of(path)
                if found is None:
                    unrecorded.add(path)
                else:
                    fits.setdefault(found[0], ("the fit [{}]".format(found[0][:-len(".files.lst")]), found[1]))
    for candidate, (_, fit) in sorted(fits.items()):
        wrote = {os.path.abspath(p): d for p, d, _ in fit.wrote}
        for who, record in runs:
            for path, digest, _ in record.read:
                if wrote.get(os.path.abspath(path), digest) != digest:
                    problems.append("{} read [{}] other than the fit of its record [{}] wrote it: it was written again, "
                                    "or copied in, since".format(who, path, candidate))
    return list(fits.values())


def files_read(runs, problems):
    """The files the runs read, each under the name it was first given:
    {digest: [who]}; a file read without a digest is a problem."""
    seen = {}
    named = {}  # absolute path: the name first given
    for who, record in runs:
        for path, digest, _ in record.read:
            if digest == "NA":
                problems.append("{} read [{}] without a digest (standard input, a pipe, or a file changed while "
                                "read): what it read cannot be compared".format(who, path))
                continue
            path = named.setdefault(os.path.abspath(path), path)
            seen.setdefault(path, {}).setdefault(digest, []).append(who)
    return seen


def not_now(runs, seen, digests):
    """The files read in one version, and the program the runs ran, that
    are no longer those: a message each."""
    problems = []
    for path, versions in sorted(seen.items()):
        if len(versions) != 1:
            continue  # read in several versions: told as such
        digest, who = next(iter(versions.items()))
        if digests.of(path) != digest:
            problems.append("[{}] {} since {} read it".format(
                path, "is not found from this folder (run the join where the parts ran)" if not os.path.exists(path)
                else "changed", ", ".join(who)))
    for who, record in runs:
        if record.program is None:
            problems.append("{}: its record names no program (a version of the program that did not record itself "
                            "ran it)".format(who))
        elif record.program[1] == "NA":
            problems.append("{}: the program that ran it [{}] could not be read for its digest".format(who, record.program[0]))
    ran = {record.program for _, record in runs if record.program and record.program[1] != "NA"}
    if len({program[1] for program in ran}) == 1:
        for path, digest, _, _ in sorted(ran):
            if digests.of(path) != digest:
                problems.append("the program [{}] {} since the runs ran it".format(
                    path, "is gone" if not os.path.exists(path) else "changed (rebuilt, or replaced)"))
    return problems


def check_parts(parts, cache=None):
    """The records of parts joined by hand (join_parts.sh), each beside its
    tables (<part>.files.lst), and of the fits whose estimates they read,
    each beside its files (<fit>.files.lst): every table joined is
    one its run wrote; every run read each file in one version (no standard
    input, pipe or file changed while read) and ran one program; and those
    are the program and the files now.  The records' relative paths are
    read from the folder the join runs in, where the parts ran."""
    me = "join_parts.sh"
    digests = Digests(cache)
    problems = []
    runs = []  # (who, record)
    for part in parts:
        record = read_record(part + ".files.lst") if os.path.isfile(part + ".files.lst") else None
        if record is None:
            problems.append("the part [{}] has no record of the files its run read [{}.files.lst]: run it "
                            "again".format(part, part))
            continue
        runs.append(("the part [{}]".format(part), record))
        problems += tables_unwritten(part, record, digests)
    unrecorded = set()
    runs += fits_of(runs, problems, unrecorded)
    seen = files_read(runs, problems)
    problems += versions_differ(seen)
    why = programs_differ(runs)
    if why:
        problems.append(why)
    problems += not_now(runs, seen, digests)
    for path in sorted(unrecorded):
        print("{}: no record of the fit that wrote [{}] lists it (<prefix>.files.lst beside it): what it was made "
              "from is not compared with the parts' inputs (the workflow keeps the fit's record)".format(me, path),
              file=sys.stderr)
    if problems:
        sys.exit("{}: the parts do not rest on the same inputs, or not on the files as they are now, so their tables "
                 "are not joined:\n  {}\nRun again what read an earlier file.".format(me, "\n  ".join(problems)))


if __name__ == "__main__":
    args = sys.argv[1:]
    if len(args) in (5, 6) and args[0] == "done":
        write_done(*args[1:])
    elif len(args) >= 6 and args[0] == "join" and len(args) % 2 == 0:
        check_join(args[1], args[2], args[3], list(zip(args[4::2], args[5::2])))
    elif args[:1] == ["parts"] and len(args) in (1, 3) and args[1:2] in ([], ["-d"]):
        # The parts' names, a line each, on standard input.
        check_parts([line.rstrip("\n") for line in sys.stdin if line.strip("\n")], args[2] if len(args) == 3 else None)
    else:
        sys.exit(__doc__)
