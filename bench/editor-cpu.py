#!/usr/bin/python3
"""CPU of an open editor: the standalone program on its own Xvfb display.

    /usr/bin/python3 bench/editor-cpu.py [--playing] [--hidden] [--seconds S] [--settle S] [--runs N] [PROGRAM ...]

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

--hidden: after the measuring time, the program's top-level window is unmapped (XUnmapWindow,
as a host hides a plug-in's window) and measured again, hidden, after --settle-hidden seconds;
then mapped again (XMapWindow), and the web view's area on the screen is read every few
milliseconds: "picture" is the time until it shows more than its background colour, "moving"
until a later frame differs from that first picture, and "stale" says that the first picture
was the very frame shown before the window was hidden. "webkit" is the share of the helper
and WebKit's processes together.

--smoke: one short run, for a check that the script works; its figure means nothing.
"""
import argparse
import ctypes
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


class XWindowAttributes(ctypes.Structure):
    _fields_ = [('x', ctypes.c_int), ('y', ctypes.c_int), ('width', ctypes.c_int), ('height', ctypes.c_int),
                ('border_width', ctypes.c_int), ('depth', ctypes.c_int), ('visual', ctypes.c_void_p),
                ('root', ctypes.c_ulong), ('class_', ctypes.c_int), ('bit_gravity', ctypes.c_int),
                ('win_gravity', ctypes.c_int), ('backing_store', ctypes.c_int), ('backing_planes', ctypes.c_ulong),
                ('backing_pixel', ctypes.c_ulong), ('save_under', ctypes.c_int), ('colormap', ctypes.c_ulong),
                ('map_installed', ctypes.c_int), ('map_state', ctypes.c_int), ('all_event_masks', ctypes.c_long),
                ('your_event_mask', ctypes.c_long), ('do_not_propagate_mask', ctypes.c_long),
                ('override_redirect', ctypes.c_int), ('screen', ctypes.c_void_p)]


class XImage(ctypes.Structure):
    _fields_ = [('width', ctypes.c_int), ('height', ctypes.c_int), ('xoffset', ctypes.c_int), ('format', ctypes.c_int),
                ('data', ctypes.c_void_p), ('byte_order', ctypes.c_int), ('bitmap_unit', ctypes.c_int),
                ('bitmap_bit_order', ctypes.c_int), ('bitmap_pad', ctypes.c_int), ('depth', ctypes.c_int),
                ('bytes_per_line', ctypes.c_int), ('bits_per_pixel', ctypes.c_int)]


IS_VIEWABLE = 2
Z_PIXMAP = 2
XA_CARDINAL = 6
X_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)


class XDisplay:
    """The few Xlib calls that hiding and showing a window needs, through ctypes."""

    def __init__(self, name):
        x = self.x = ctypes.CDLL('libX11.so.6')
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XInternAtom.restype = ctypes.c_ulong
        x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                 ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                 ctypes.POINTER(ctypes.c_uint)]
        x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(XWindowAttributes)]
        x.XGetWindowProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long,
                                         ctypes.c_int, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                         ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
                                         ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
        x.XTranslateCoordinates.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                            ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int),
                                            ctypes.POINTER(ctypes.c_ulong)]
        x.XGetImage.restype = ctypes.POINTER(XImage)
        x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        for f in ('XMapWindow', 'XUnmapWindow'):
            getattr(x, f).argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x.XFree.argtypes = [ctypes.c_void_p]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        # Xlib's own handler ends the process at the first error, such as a window that went.
        self.on_error = X_ERROR_HANDLER(lambda d, e: 0)
        x.XSetErrorHandler(self.on_error)
        self.dpy = x.XOpenDisplay(name.encode())
        if not self.dpy:
            raise RuntimeError('cannot open display ' + name)
        self.root = x.XDefaultRootWindow(self.dpy)
        self.pid_atom = x.XInternAtom(self.dpy, b'_NET_WM_PID', 0)

    def close(self):
        self.x.XCloseDisplay(self.dpy)

    def children(self, w):
        root, parent, kids, n = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not self.x.XQueryTree(self.dpy, w, ctypes.byref(root), ctypes.byref(parent), ctypes.byref(kids),
                                 ctypes.byref(n)):
            return []
        out = [kids[i] for i in range(n.value)]
        if kids:
            self.x.XFree(kids)
        return out

    def attributes(self, w):
        a = XWindowAttributes()
        return a if self.x.XGetWindowAttributes(self.dpy, w, ctypes.byref(a)) else None

    def pid(self, w):
        kind, fmt, n, after, data = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
        if self.x.XGetWindowProperty(self.dpy, w, self.pid_atom, 0, 1, 0, XA_CARDINAL, ctypes.byref(kind),
                                     ctypes.byref(fmt), ctypes.byref(n), ctypes.byref(after), ctypes.byref(data)) != 0:
            return None
        try:
            return ctypes.cast(data, ctypes.POINTER(ctypes.c_ulong))[0] if data and n.value == 1 else None
        finally:
            if data:
                self.x.XFree(data)

    def descendants(self, w):
        out = []
        for c in self.children(w):
            out.append(c)
            out.extend(self.descendants(c))
        return out

    def area(self, w):
        """(x, y, width, height) of a window on the screen."""
        a = self.attributes(w)
        x, y, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
        self.x.XTranslateCoordinates(self.dpy, w, self.root, 0, 0, ctypes.byref(x), ctypes.byref(y), ctypes.byref(child))
        return x.value, y.value, a.width, a.height

    def picture(self, area):
        """The screen's pixels in an area, as bytes: what the display shows there."""
        image = self.x.XGetImage(self.dpy, self.root, area[0], area[1], area[2], area[3], 0xffffffff, Z_PIXMAP)
        if not image:
            return None
        try:
            i = image.contents
            return ctypes.string_at(i.data, i.bytes_per_line * i.height)
        finally:
            self.x.XFree(image.contents.data)
            self.x.XFree(image)

    def set_mapped(self, w, mapped):
        (self.x.XMapWindow if mapped else self.x.XUnmapWindow)(self.dpy, w)
        self.x.XSync(self.dpy, 0)


def program_windows(x, pid):
    """The program's top-level window (the largest viewable child of the root that it owns) and
    the web view's window in it (the largest window inside that another process owns)."""
    top = None
    for w in x.children(x.root):
        a = x.attributes(w)
        if a and a.map_state == IS_VIEWABLE and x.pid(w) == pid and (top is None or a.width * a.height > top[1]):
            top = (w, a.width * a.height)
    if top is None:
        return None, None
    view = None
    for w in x.descendants(top[0]):
        a = x.attributes(w)
        owner = x.pid(w)
        if a and owner not in (None, pid) and (view is None or a.width * a.height > view[1]):
            view = (w, a.width * a.height)
    return top[0], view[0] if view else top[0]


def uniform(picture):
    return picture == picture[:4] * (len(picture) // 4)


def showing_again(x, top, area, last_shown, limit=2.0):
    """Maps the window and reads its area until the page moves: the times to its first picture
    and to a frame after it (None when not within the limit), and whether that first picture
    was the frame shown before hiding."""
    x.set_mapped(top, True)
    t0 = time.monotonic()
    first = first_at = moving_at = None
    while time.monotonic() - t0 < limit and moving_at is None:
        shot = x.picture(area)
        now = time.monotonic() - t0
        if shot is None or uniform(shot):
            pass
        elif first is None:
            first, first_at = shot, now
        elif shot != first:
            moving_at = now
        time.sleep(0.002)
    return first_at, moving_at, first is not None and first == last_shown


def sample(prog, xvfb, seconds):
    t0 = time.monotonic()
    c0, x0, th0 = ticks_by_role(prog.pid), proc_stat(xvfb.pid)[2], thread_ticks(prog.pid)
    time.sleep(seconds)
    c1, x1, th1 = ticks_by_role(prog.pid), proc_stat(xvfb.pid)[2], thread_ticks(prog.pid)
    t1 = time.monotonic()
    if prog.poll() is not None:
        raise RuntimeError('the program ended while it was measured')
    out = shares_by_role(c0, c1, t1 - t0)
    out['total'] = sum(out.values())
    out['webkit'] = out['total'] - out.get('program', 0.0)
    # The display server is outside the program's family; shown apart, as it draws what the page damages.
    out['xvfb'] = (x1 - x0) / TICK / (t1 - t0)
    # The program's busiest thread besides its message thread: the audio device's when playing.
    # A figure near 100 would mean the device loop spins instead of waiting for the device.
    out['thread'] = max([th1[t] - th0.get(t, 0) for t in th1] or [0]) / TICK / (t1 - t0)
    return out


def measure(program, seconds, settle, playing, hidden=None, timeout=40.0):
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
        out = sample(prog, xvfb, seconds)
        if hidden is not None:
            x = XDisplay(display)
            try:
                top, view = program_windows(x, prog.pid)
                if top is None:
                    raise RuntimeError('the program shows no window')
                area = x.area(view)
                last_shown = x.picture(area)
                x.set_mapped(top, False)
                time.sleep(hidden)
                out['hidden'] = sample(prog, xvfb, seconds)
                out['picture'], out['moving'], out['stale'] = showing_again(x, top, area, last_shown)
            finally:
                x.close()
        return out
    finally:
        end_group(prog)
        end_group(jack)
        end_group(xvfb)
        shutil.rmtree(home, ignore_errors=True)


ORDER = ('program', 'helper', 'web', 'network', 'other', 'webkit', 'xvfb', 'thread')


def median(values):
    s = sorted(values)
    n = len(s)
    return s[n // 2] if n % 2 else (s[n // 2 - 1] + s[n // 2]) / 2


def breakdown(share):
    return ', '.join('%s %.1f' % (LABELS.get(r, r), 100 * share[r]) for r in ORDER
                     if r in share and (share[r] or r != 'other'))


def ms(t):
    return 'never' if t is None else '%.0f ms' % (1000 * t)


def showing(share):
    return 'shown again: picture %s, moving %s%s' % (ms(share['picture']), ms(share['moving']),
                                                     ', stale' if share['stale'] else '')


def summary(label, shares):
    s = sorted(x['total'] for x in shares)
    print('%s  %5.1f %%  (%s)' % (label, 100 * median(s), ' '.join('%.1f' % (100 * x) for x in s)))
    print('        by role, medians: %s' % breakdown({r: median([x.get(r, 0.0) for x in shares]) for r in ORDER}))



LABELS = {'thread': "program's busiest thread"}


def main():
    ap = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    ap.add_argument('programs', nargs='*', default=[DEFAULT_PROGRAM])
    ap.add_argument('--playing', action='store_true', help='play audio through a dummy JACK server')
    ap.add_argument('--seconds', type=float, default=10.0, help='measuring time (10 s)')
    ap.add_argument('--settle', type=float, default=6.0, help='time after the page runs, before measuring (6 s)')
    ap.add_argument('--runs', type=int, default=1, help='runs per program, interleaved')
    ap.add_argument('--hidden', action='store_true', help='then hide the window and measure again, and show it')
    ap.add_argument('--settle-hidden', type=float, default=3.0, help='time after hiding, before measuring (3 s)')
    ap.add_argument('--smoke', action='store_true', help='one short run to check that it works')
    a = ap.parse_args()
    if a.smoke:
        a.seconds, a.settle, a.settle_hidden, a.runs = 1.0, 0.5, 0.5, 1
    a.programs = [os.path.abspath(p) for p in a.programs]
    for p in a.programs:
        if not os.access(p, os.X_OK):
            sys.exit('not a program: ' + p)
    shares = {p: [] for p in a.programs}
    for run in range(a.runs):
        for p in a.programs:
            share = measure(p, a.seconds, a.settle, a.playing, a.settle_hidden if a.hidden else None)
            shares[p].append(share)
            print('%-7s run %d  %5.1f %% of one core  (%s)  %s' % ('playing' if a.playing else 'idle', run + 1,
                                                                100 * share['total'], breakdown(share), p), flush=True)
            if a.hidden:
                print('hidden  run %d  %5.1f %% of one core  (%s)  %s' % (
                    run + 1, 100 * share['hidden']['total'], breakdown(share['hidden']), showing(share)), flush=True)
    if a.runs > 1 or len(a.programs) > 1:
        for p in a.programs:
            print(p)
            summary('median ', shares[p])
            if a.hidden:
                summary('hidden ', [x['hidden'] for x in shares[p]])
                for key in ('picture', 'moving'):
                    times = [x[key] for x in shares[p]]
                    known = sorted(t for t in times if t is not None)
                    print('        shown again, %s: median %s (%s)%s' % (
                        key, ms(median(known)) if known else 'never', ' '.join(ms(t) for t in times),
                        '' if len(known) == len(times) else ', not always within 2 s'))
                print('        stale first picture in %d of %d runs' % (sum(x['stale'] for x in shares[p]), len(shares[p])))
    if len(a.programs) > 1:
        first = median([x['total'] for x in shares[a.programs[0]]])
        for p in a.programs[1:]:
            print('ratio   %.2f  (median of %s to median of %s)' % (
                median([x['total'] for x in shares[p]]) / first, p, a.programs[0]))
            if a.hidden:
                h0 = median([x['hidden']['webkit'] for x in shares[a.programs[0]]])
                h1 = median([x['hidden']['webkit'] for x in shares[p]])
                print('hidden, helper and WebKit: %.1f %% to %.1f %% of one core (%s to %s)' % (
                    100 * h0, 100 * h1, a.programs[0], p))


if __name__ == '__main__':
    main()
