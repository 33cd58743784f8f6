#!/usr/bin/python3
"""One collector and a fleet of simulated terminals: the time of one full
round of `qzr serve --once`, the host's CPU per terminal and the store's rows
per second, at each round-trip time, beside the time of one terminal alone.

    bench/collector_round.py --bin build/release/bin [--terminals 1000]
        [--records 1000] [--rtt 0,20] [--pool 64] [--stores sqlite,postgresql]

PostgreSQL is a server of the benchmark's own, made in its temporary folder
with Debian's postgresql package (as the `postgres` user when run as root),
on a Unix socket, with its durability settings as they come.

Goal: the round at 20 ms RTT within 2x the time of one terminal alone times
the number of pool waves (terminals / pool)."""

import argparse
import glob
import json
import pwd
import math
import os
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time


def state_file(folder, records):
    state = json.load(open(os.path.join(os.path.dirname(__file__), "..", "sim", "sample_state.json")))
    state["password"] = 0
    rows = []
    for i in range(records):
        rows.append({"enrollNumber": 1 + i % 500, "verifyCode": 1, "attendCode": i % 4,
                     "time": "2024-03-%02d %02d:%02d:%02d" % (1 + i // 86400 % 28, i // 3600 % 24, i // 60 % 60, i % 60)})
    state["generalLog"] = {"readMark": 0, "records": rows}
    path = os.path.join(folder, "terminal.json")
    json.dump(state, open(path, "w"))
    return path


def start_terminals(binary, folder, state, count, rtt):
    announce = os.path.join(folder, "terminals.announce")
    if os.path.exists(announce):
        os.remove(announce)
    process = subprocess.Popen([os.path.join(binary, "qzr-terminal"), "--state", state, "--tcp", "0",
                                "--terminals", str(count), "--rtt", str(rtt), "--announce", announce,
                                "--lifetime", "3600"], stdout=subprocess.DEVNULL)
    for _ in range(6000):
        if os.path.exists(announce):
            break
        time.sleep(0.01)
    ports = [int(line.split()[6]) for line in open(announce) if line.startswith("terminal ")]
    return process, ports


class Postgres:
    """A PostgreSQL server in `folder`, for as long as the benchmark runs."""

    def __init__(self, folder):
        found = sorted(glob.glob("/usr/lib/postgresql/*/bin/initdb"))
        if not found:
            sys.exit("no PostgreSQL server programs: apt-get install postgresql")
        self.bin = os.path.dirname(found[-1])
        self.dir = os.path.join(folder, "pg")
        os.mkdir(self.dir)
        if os.geteuid() == 0:
            # The server refuses to run as root.
            user = pwd.getpwnam("postgres")
            os.chown(self.dir, user.pw_uid, user.pw_gid)
        self.run("initdb", "-D", self.dir + "/data", "-A", "trust", "-U", "fleet")
        self.run("pg_ctl", "-D", self.dir + "/data", "-l", self.dir + "/server.log", "-w", "-o",
                 "-k %s -c listen_addresses= -p 5432 -c max_connections=200" % self.dir, "start")
        self.databases = 0

    def run(self, program, *args):
        command = [os.path.join(self.bin, program)] + list(args)
        if os.geteuid() == 0:
            command = ["/usr/sbin/runuser", "-u", "postgres", "--"] + command
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def new_database(self):
        self.databases += 1
        name = "fleet%d" % self.databases
        self.run("createdb", "-h", self.dir, "-U", "fleet", name)
        return "postgresql:///%s?host=%s&user=fleet" % (name, self.dir)

    def stop(self):
        self.run("pg_ctl", "-D", self.dir + "/data", "-m", "fast", "-w", "stop")


def fleet_file(folder, ports, pool, name, postgres):
    path = os.path.join(folder, name + ".toml")
    if postgres:
        store = postgres.new_database()
    else:
        store = os.path.join(folder, name + ".sqlite")
        for suffix in ("", "-wal", "-shm"):
            if os.path.exists(store + suffix):
                os.remove(store + suffix)
    with open(path, "w") as out:
        out.write('store = "%s"\npool = %d\n[defaults]\ninterval = "1h"\ntime_zone = "UTC"\n'
                  'timeout = "5s"\n' % (store, pool))
        for i, port in enumerate(ports):
            out.write('[[terminal]]\nname = "t%d"\nnet = "127.0.0.1:%d"\n' % (i, port))
    return path


def serve_once(binary, config):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.monotonic()
    done = subprocess.run([os.path.join(binary, "qzr"), "serve", "--config", config, "--once"],
                          stderr=subprocess.PIPE, text=True)
    wall = time.monotonic() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if done.returncode != 0:
        sys.exit("qzr serve --once failed:\n" + done.stderr[-2000:])
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall, cpu


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    parser.add_argument("--terminals", type=int, default=1000)
    parser.add_argument("--records", type=int, default=1000)
    parser.add_argument("--rtt", default="0,20")
    parser.add_argument("--pool", type=int, default=64)
    parser.add_argument("--stores", default="sqlite")
    args = parser.parse_args()
    folder = tempfile.mkdtemp(prefix="qzr-collector-bench-")
    postgres = None
    try:
        os.chmod(folder, 0o755)
        state = state_file(folder, args.records)
        waves = math.ceil(args.terminals / args.pool)
        print("%d terminals x %d records, pool %d (%d waves)" % (args.terminals, args.records, args.pool, waves))
        stores = args.stores.split(",")
        if "postgresql" in stores:
            postgres = Postgres(folder)
        for rtt in [int(r) for r in args.rtt.split(",")]:
            terminals, ports = start_terminals(args.bin, folder, state, args.terminals, rtt)
            try:
                for store in stores:
                    pg = postgres if store == "postgresql" else None
                    alone = min(serve_once(args.bin, fleet_file(folder, ports[:1], 1, "alone", pg))[0]
                                for _ in range(3))
                    wall, cpu = serve_once(args.bin, fleet_file(folder, ports, args.pool, "fleet", pg))
                    goal = 2 * alone * waves
                    rows = args.terminals * args.records
                    print("%-10s rtt %3d ms: one alone %.3f s; round %.2f s; %.2f ms CPU per terminal; %.0f rows/s; "
                          "round / (alone x waves) = %.2f (goal <= 2: %s)" %
                          (store, rtt, alone, wall, 1000 * cpu / args.terminals, rows / wall,
                           wall / (alone * waves), "met" if wall <= goal else "missed"), flush=True)
            finally:
                terminals.send_signal(signal.SIGTERM)
                terminals.wait()
    finally:
        if postgres:
            postgres.stop()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
