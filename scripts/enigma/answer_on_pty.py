# Runs a program on a pseudo-terminal and types the answers to its prompts,
# one after another with a pause for each prompt to come.
#   answer_on_pty.py ANSWER... -- PROGRAM ARGS...
# (an answer's \r, \t and the like are typed as those keys)
import os, pty, sys, time, select
i = sys.argv.index('--')
answers, cmd = sys.argv[1:i], sys.argv[i+1:]
pid, fd = pty.fork()
if pid == 0:
    os.execvp(cmd[0], cmd)
out = b''
def drain(t):
    global out
    end = time.time() + t
    while time.time() < end:
        r, _, _ = select.select([fd], [], [], 0.1)
        if r:
            try: d = os.read(fd, 4096)
            except OSError: return False
            if not d: return False
            out += d
    return True
drain(3)
for a in answers:
    os.write(fd, a.encode().decode('unicode_escape').encode())
    if not drain(1.5): break
drain(3)
sys.stdout.write(out.decode('utf8', 'replace'))
os.waitpid(pid, 0)
