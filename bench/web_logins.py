"""Login time against boards of many web accounts: the login checker
(flintmarlin-web-session --check-logins) of a build, on a door directory
whose accounts file holds N accounts, claims one name and then logs in
with it again and again; each answer is timed from the request's line to
the answer's. The other accounts' hashes are never checked, so they are
placeholders.

  python3 bench/web_logins.py [--build DIR] [--sizes 0,10000,100000] [--logins N]

Goal: a login with 100,000 accounts takes at most 1.5 times as long as
one with none.
"""
import argparse
import json
import os
import select
import statistics
import subprocess
import tempfile
import time


def accounts_file(directory, count):
    accounts = [{"name": f"Player {i:06d}", "hash": "$argon2id$v=19$m=19456,t=2,p=1$placeholder$placeholder",
                 "claimed": 1766620800, "linked": False} for i in range(count)]
    with open(os.path.join(directory, "web-accounts.json"), "w") as out:
        json.dump({"version": 1, "accounts": accounts}, out, indent=1)


def ask(checker, request, timeout):
    """The answer to one request, and the seconds it took."""
    start = time.monotonic()
    checker.stdin.write((json.dumps(request) + "\n").encode())
    checker.stdin.flush()
    line = b""
    while not line.endswith(b"\n"):
        left = timeout - (time.monotonic() - start)
        if left <= 0 or not select.select([checker.stdout], [], [], left)[0]:
            raise TimeoutError(f"no answer in {timeout} s")
        chunk = os.read(checker.stdout.fileno(), 65536)
        if not chunk:
            raise EOFError("the checker ended")
        line += chunk
    return json.loads(line), time.monotonic() - start


def measure(session, count, logins, timeout):
    with tempfile.TemporaryDirectory() as directory:
        accounts_file(directory, count)
        checker = subprocess.Popen([session, "--check-logins", "--dir", directory, "--accounts-per-day", "100"],
                                   stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        try:
            login = {"name": "Bench Login", "password": "bench password", "address": "127.0.0.1", "newPlayer": True}
            answer, claim = ask(checker, {"id": 1, **login}, timeout)
            assert answer["result"] == "play", answer
            times = []
            for i in range(logins):
                answer, took = ask(checker, {"id": 2 + i, **login}, timeout)
                assert answer["result"] == "play", answer
                times.append(took)
            return claim, statistics.median(times)
        finally:
            checker.stdin.close()
            checker.wait(timeout=timeout)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(root, "build"))
    parser.add_argument("--sizes", default="0,10000,100000")
    parser.add_argument("--logins", type=int, default=10)
    parser.add_argument("--timeout", type=float, default=300)
    args = parser.parse_args()
    session = os.path.join(args.build, "flintmarlin-web-session")
    results = {}
    for count in (int(n) for n in args.sizes.split(",")):
        claim, login = measure(session, count, args.logins, args.timeout)
        results[count] = login
        print(f"{count:7d} accounts: the claim {claim * 1000:8.1f} ms, a login {login * 1000:8.1f} ms (median of {args.logins})")
    if 0 in results:
        worst = max(results.values()) / results[0]
        print(f"the slowest login is {worst:.2f} times the one with no accounts (goal: at most 1.5)")


if __name__ == "__main__":
    main()
