#!/usr/bin/python3
"""CPU of an open editor: the standalone program on its own Xvfb display.

    /usr/bin/python3 bench/editor-cpu.py [--playing] [--seconds S] [--settle S] [--runs N] [PROGRAM ...]

Starts each PROGRAM (default: this build's standalone program) on a display of its own with a
fresh HOME, waits until the page runs, takes the CPU time of the program and all its child
processes (the WebKit helpers among them) over the measuring time, and prints it as a share of
one core. Everything started is ended with its process group. Several programs are measured in
turn, run by run, so that a before and an after share the machine's load alike.

--playing plays audio: a JACK server with its dummy (timer-driven) back end runs on its own,
and the fresh HOME's ALSA configuration routes the program's default ALSA device to it, so the
engine processes in real time and the telemetry moves the scene. The input is a noise file
played into the program's capture side, with the program's input unmuted. This needs jackd2
and libasound2-plugins (Debian); a run fails unless the program has joined the JACK server.
Its audio thread then takes a few per cent of a core: the rest is the page drawing the scene
that the telemetry moves.

--smoke: one short run, for a check that the script works; its figure means nothing.
"""
import argparse
import glob
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_PROGRAM = os.path.join(os.path.dirname(HERE), 'build', 'OrvaleLite_artefacts', 'Release', 'Standalone',
                               'Orvale Auto Filter Lite')
TICK = os.sysconf('SC_CLK_TCK')
RATE = 48000
PERIOD = 512


def proc_stat(pid):
    """(ppid, sid, utime + stime in ticks, name) of a process, or None when it is gone."""
    return proc_stat_path('/proc/%d/stat' % pid)


def proc_stat_path(path):
    try:
        with open(path, 'rb') as f:
            data = f.read().decode('utf-8', 'replace')
    except OSError:
        return None
    name = data[data.index('(') + 1:data.rindex(')')]
    fields = data[data.rindex(')') + 2:].split()
    return int(fields[1]), int(fields[3]), int(fields[11]) + int(fields[12]), name


def all_stats():
    out = {}
    for entry in os.listdir('/proc'):
        if entry.isdigit():
            s = proc_stat(int(entry))
            if s:
                out[int(entry)] = s
    return out


def family(root):
    """The root process and every process below it or in its session, with their stats."""
    stats = all_stats()
    root_sid = stats[root][1] if root in stats else root
    members = {pid for pid, s in stats.items() if s[1] == root_sid}
    members.add(root)
    grew = True
    while grew:
        grew = False
        for pid, s in stats.items():
            if pid not in members and s[0] in members:
                members.add(pid)
                grew = True
    return {pid: stats[pid] for pid in members if pid in stats}


# Process names as /proc shows them (cut to 15 characters). JUCE's web view helper is the
# program itself, forked and started again with an argument of its own: it bears the program's name.
ROLES = (('WebKitWebProces', 'web'), ('WebKitNetworkPr', 'network'))


def role(pid, root, name, root_name):
    if pid == root:
        return 'program'
    if name == root_name:
        return 'helper'
    for prefix, r in ROLES:
        if name.startswith(prefix):
            return r
    return 'other'


def ticks_by_role(root):
    """CPU ticks of the program's family by pid, with each one's role."""
    members = family(root)
    root_name = members[root][3] if root in members else None
    return {pid: (role(pid, root, s[3], root_name), s[2]) for pid, s in members.items()}


def shares_by_role(before, after, seconds):
    out = {}
    for pid, (r, t1) in after.items():
        t0 = before.get(pid, (r, 0))[1]
        out[r] = out.get(r, 0.0) + (t1 - t0) / TICK / seconds
    return out


def end_group(proc, wait=5.0):
    """Ends a process started in a session of its own, with everything in that session."""
    if proc is None or proc.poll() is not None and not family(proc.pid):
        return
    sid = proc.pid
    for sig in (signal.SIGTERM, signal.SIGKILL):
        targets = [pid for pid, s in all_stats().items() if s[1] == sid]
        for pid in targets:
            try:
                os.kill(pid, sig)
            except OSError:
                pass
        deadline = time.time() + wait
        while time.time() < deadline:
            proc.poll()
            if not any(s[1] == sid for s in all_stats().values()):
                return
            time.sleep(0.1)


def start_xvfb(home):
    r, w = os.pipe()
    xvfb = subprocess.Popen(['Xvfb', '-displayfd', str(w), '-screen', '0', '1600x1200x24', '-nolisten', 'tcp'],
                            pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            start_new_session=True, cwd=home)
    os.close(w)
    number = b''
    with os.fdopen(r, 'rb') as f:
        while not number.endswith(b'\n'):
            c = f.read(1)
            if not c:
                raise RuntimeError('Xvfb did not start')
            number += c
    return xvfb, ':' + number.decode().strip()


ASOUNDRC = """
pcm.kqjack {
    type jack
    playback_ports { 0 system:playback_1 1 system:playback_2 }
    capture_ports { 0 system:capture_1 1 system:capture_2 }
}
pcm.kqnoise {
    type file
    slave.pcm "kqjack"
    file "/dev/null"
    infile "%(noise)s"
    format "raw"
}
pcm.!default {
    type asym
    playback.pcm "plug:kqjack"
    capture.pcm "plug:kqnoise"
}
ctl.!default { type hw card 0 }
"""


def write_noise(path, seconds=60):
    """Pink-ish noise at about -14 dB FS, 32-bit float stereo, for the capture side."""
    import random
    import struct
    rnd = random.Random(1)
    frames = RATE * seconds
    with open(path, 'wb') as f:
        a = b = 0.0
        chunk = []
        for i in range(frames):
            a = 0.97 * a + 0.03 * (rnd.random() * 2 - 1)
            b = 0.6 * b + 0.4 * (rnd.random() * 2 - 1)
            v = 0.8 * a + 0.15 * b
            chunk.append(struct.pack('<ff', v, v))
            if len(chunk) == 4096:
                f.write(b''.join(chunk))
                chunk = []
        f.write(b''.join(chunk))


SETTINGS = """<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="shouldMuteInput" val="0"/>
</PROPERTIES>
"""


def prepare_home(home, playing):
    for sub in ('.config', '.cache', '.local/share', 'run'):
        os.makedirs(os.path.join(home, sub), exist_ok=True)
    os.chmod(os.path.join(home, 'run'), 0o700)
    env = {
        'PATH': os.environ.get('PATH', '/usr/bin:/bin'),
        'HOME': home,
        'XDG_CONFIG_HOME': os.path.join(home, '.config'),
        'XDG_CACHE_HOME': os.path.join(home, '.cache'),
        'XDG_DATA_HOME': os.path.join(home, '.local/share'),
        'XDG_RUNTIME_DIR': os.path.join(home, 'run'),
        'LANG': 'C.UTF-8',
    }
    if playing:
        noise = os.path.join(home, 'noise.f32')
        write_noise(noise)
        with open(os.path.join(home, '.asoundrc'), 'w') as f:
            f.write(ASOUNDRC % {'noise': noise})
        # The standalone wrapper's settings file: the input unmuted, so the noise reaches the engine.
        folder = os.path.join(home, '.config')
        with open(os.path.join(folder, 'Orvale Auto Filter Lite.settings'), 'w') as f:
            f.write(SETTINGS)
        env['JACK_DEFAULT_SERVER'] = 'kqbench'
        env['JACK_NO_AUDIO_RESERVATION'] = '1'
    return env


def start_jack(env, home):
    jackd = shutil.which('jackd')
    if not jackd or not shutil.which('jack_lsp') or not glob.glob('/usr/lib/*/alsa-lib/libasound_module_pcm_jack.so'):
        sys.exit('--playing needs jackd and jack_lsp (Debian: jackd2) and the ALSA JACK plug-in (libasound2-plugins)')
    jack = subprocess.Popen([jackd, '-n', 'kqbench', '-d', 'dummy', '-r', str(RATE), '-p', str(PERIOD),
                             '-C', '2', '-P', '2'],
                            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            start_new_session=True, cwd=home)
    deadline = time.time() + 10
    while time.time() < deadline:
        if jack.poll() is not None:
            sys.exit('jackd did not start')
        if any(n.startswith('jack') for n in os.listdir(env['XDG_RUNTIME_DIR'])) or \
                any(n.startswith('jack') for n in os.listdir('/dev/shm')):
            time.sleep(0.5)
            return jack
        time.sleep(0.1)
    return jack


def jack_clients(env):
    """Names of the JACK server's clients other than its own driver, whose ports have a connection."""
    out = subprocess.run(['jack_lsp', '-c'], env=env, capture_output=True, text=True, timeout=10).stdout
    clients, port = set(), None
    for line in out.splitlines():
        if not line.startswith(' '):
            port = line.strip()
        elif port and not port.startswith('system:'):
            clients.add(port.split(':')[0])
    return clients


def thread_ticks(pid):
    """CPU ticks of each thread of a process but its main one."""
    out = {}
    try:
        tids = [int(t) for t in os.listdir('/proc/%d/task' % pid) if int(t) != pid]
    except OSError:
        return out
    for tid in tids:
        s = proc_stat_path('/proc/%d/task/%d/stat' % (pid, tid))
        if s:
            out[tid] = s[2]
    return out


def web_process_ticks(root):
    return sum(s[2] for s in family(root).values() if s[3].startswith('WebKitWebProces'))


def measure(program, seconds, settle, playing, timeout=40.0):
    home = tempfile.mkdtemp(prefix='kq-editor-cpu-')
    xvfb = jack = prog = None
    try:
        env = prepare_home(home, playing)
        xvfb, display = start_xvfb(home)
        env['DISPLAY'] = display
        if playing:
            jack = start_jack(env, home)
        prog = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                start_new_session=True, cwd=home)
        # The page runs once WebKit's web process is busy drawing its frames.
        deadline = time.time() + timeout
        while web_process_ticks(prog.pid) < TICK // 2:
            if prog.poll() is not None:
                raise RuntimeError('the program ended before its page ran')
            if time.time() > deadline:
                raise RuntimeError('no web process drew a page within %g s' % timeout)
            time.sleep(0.2)
        time.sleep(settle)
        # Only as a JACK client does the program's audio device run, paced by the dummy back end's
        # timer at the real rate; otherwise the figure would not be a playing one.
        if playing and not jack_clients(env):
            raise RuntimeError('the program is not connected to the JACK server: no audio plays')
        t0 = time.monotonic()
        c0, x0, th0 = ticks_by_role(prog.pid), proc_stat(xvfb.pid)[2], thread_ticks(prog.pid)
        time.sleep(seconds)
        c1, x1, th1 = ticks_by_role(prog.pid), proc_stat(xvfb.pid)[2], thread_ticks(prog.pid)
        t1 = time.monotonic()
        if prog.poll() is not None:
            raise RuntimeError('the program ended while it was measured')
        out = shares_by_role(c0, c1, t1 - t0)
        out['total'] = sum(out.values())
        # The display server is outside the program's family; shown apart, as it draws what the page damages.
        out['xvfb'] = (x1 - x0) / TICK / (t1 - t0)
        # The program's busiest thread besides its message thread: the audio device's when playing.
        # A figure near 100 would mean the device loop spins instead of waiting for the device.
        out['thread'] = max([th1[t] - th0.get(t, 0) for t in th1] or [0]) / TICK / (t1 - t0)
        return out
    finally:
        end_group(prog)
        end_group(jack)
        end_group(xvfb)
        shutil.rmtree(home, ignore_errors=True)


ORDER = ('program', 'helper', 'web', 'network', 'other', 'xvfb', 'thread')


def median(values):
    s = sorted(values)
    n = len(s)
    return s[n // 2] if n % 2 else (s[n // 2 - 1] + s[n // 2]) / 2


def breakdown(share):
    return ', '.join('%s %.1f' % (LABELS.get(r, r), 100 * share[r]) for r in ORDER
                     if r in share and (share[r] or r != 'other'))



LABELS = {'thread': "program's busiest thread"}


def main():
    ap = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    ap.add_argument('programs', nargs='*', default=[DEFAULT_PROGRAM])
    ap.add_argument('--playing', action='store_true', help='play audio through a dummy JACK server')
    ap.add_argument('--seconds', type=float, default=10.0, help='measuring time (10 s)')
    ap.add_argument('--settle', type=float, default=6.0, help='time after the page runs, before measuring (6 s)')
    ap.add_argument('--runs', type=int, default=1, help='runs per program, interleaved')
    ap.add_argument('--smoke', action='store_true', help='one short run to check that it works')
    a = ap.parse_args()
    if a.smoke:
        a.seconds, a.settle, a.runs = 1.0, 0.5, 1
    a.programs = [os.path.abspath(p) for p in a.programs]
    for p in a.programs:
        if not os.access(p, os.X_OK):
            sys.exit('not a program: ' + p)
    shares = {p: [] for p in a.programs}
    for run in range(a.runs):
        for p in a.programs:
            share = measure(p, a.seconds, a.settle, a.playing)
            shares[p].append(share)
            print('%-7s run %d  %5.1f %% of one core  (%s)  %s' % ('playing' if a.playing else 'idle', run + 1,
                                                                100 * share['total'], breakdown(share), p), flush=True)
    if a.runs > 1 or len(a.programs) > 1:
        for p in a.programs:
            s = sorted(x['total'] for x in shares[p])
            print('median  %5.1f %%  (%s)  %s' % (100 * median(s), ' '.join('%.1f' % (100 * x) for x in s), p))
            print('        by role, medians: %s' % breakdown(
                {r: median([x.get(r, 0.0) for x in shares[p]]) for r in ORDER}))
    if len(a.programs) > 1:
        first = median([x['total'] for x in shares[a.programs[0]]])
        for p in a.programs[1:]:
            print('ratio   %.2f  (median of %s to median of %s)' % (
                median([x['total'] for x in shares[p]]) / first, p, a.programs[0]))


if __name__ == '__main__':
    main()
