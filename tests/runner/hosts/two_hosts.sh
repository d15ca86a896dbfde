#!/usr/bin/env bash
# Two test hosts on this machine, A and B: each a network namespace joined
# to the other by a private veth pair (10.213.7.1 and 10.213.7.2, no other
# link), with a pid namespace, a host name (hosta, hostb) and a mount
# namespace of its own. Host A runs sshd on its address, with keys made for
# the hosts; host B mounts a directory of A's disk over sshfs at the same
# path, so that both hosts see one zone.
#
#   two_hosts.sh check               prints why the hosts cannot be made
#                                    (exit 1), or nothing (exit 0)
#   two_hosts.sh up DIR SHARED       makes the hosts, their state in DIR (a
#                                    new directory); SHARED (a directory on
#                                    A) mounted at the same path on B
#   two_hosts.sh on DIR A|B CMD...   runs CMD on a host (in its namespaces)
#   two_hosts.sh down DIR            ends and removes everything up made, DIR
#                                    with it; also after an up that failed
#
# Every name it makes ends in the pid of the process the hosts belong to
# (KVT_HOSTS_OWNER, the test; else the caller of up): kvtA<pid>, kvtB<pid>.
# up first removes what the hosts of an owner that has ended left.
set -euo pipefail

addr_a=10.213.7.1
addr_b=10.213.7.2
port=2222

fail() {
  echo "$*" >&2
  exit 1
}

check() {
  [ "$(id -u)" = 0 ] || fail "not root"
  local c
  for c in ip unshare nsenter ssh ssh-keygen sshfs /usr/sbin/sshd /usr/lib/openssh/sftp-server; do
    command -v "$c" >/dev/null 2>&1 || fail "$c is not installed"
  done
  [ -c /dev/fuse ] || fail "no /dev/fuse"
  unshare --uts --pid --fork --mount-proc true 2>/dev/null || fail "unshare of uts, pid and mount namespaces refused"
  local probe=kvtprobe$$
  ip netns add "$probe" 2>/dev/null || fail "ip netns add refused"
  ip netns del "$probe"
}

# The pid (in this namespace) of the init process of a host, checked to be
# in the host's network namespace still (a pid of a host that ended may
# have been given to another process since).
init_of() {
  local pid
  pid=$(cat "$1/init.$2" 2>/dev/null) || return 1
  [ "$(ip netns identify "$pid" 2>/dev/null)" = "$(cat "$1/netns.$2")" ] || return 1
  echo "$pid"
}

on() {
  local dir=$1 host=$2 pid
  shift 2
  pid=$(init_of "$dir" "$host") || fail "host $host is not running"
  nsenter -t "$pid" -n -u -p -m -- "$@"
}

# Removes what a killed run of this script left: namespaces whose maker is
# no longer alive.
sweep() {
  local ns pid
  for ns in $(ip netns list 2>/dev/null | awk '{ print $1 }' | grep -E '^kvt[AB][0-9]+$' || true); do
    pid=${ns#kvt?}
    kill -0 "$pid" 2>/dev/null && continue
    ip netns pids "$ns" 2>/dev/null | xargs -r kill -9 2>/dev/null || true
    ip netns del "$ns" 2>/dev/null || true
  done
}

# start_host DIR A|B NAME: a host's init process (sleep) in its namespaces,
# its pid noted in DIR/init.A|B.
start_host() {
  local dir=$1 host=$2 name=$3 ns
  ns=$(cat "$dir/netns.$host")
  # Host A gets a /run of its own for sshd's privilege separation directory.
  local setup="hostname $name"
  [ "$host" = A ] && setup+="; mount -t tmpfs -o size=1m,mode=755 kvtrun /run && mkdir -m 755 /run/sshd"
  setsid ip netns exec "$ns" unshare --uts --pid --fork --mount-proc --propagation private \
    sh -c "$setup && exec sleep infinity" </dev/null >"$dir/init.$host.log" 2>&1 &
  local maker=$! child i sleeper
  sleeper=$(readlink -f "$(command -v sleep)")
  for ((i = 0; i < 100; ++i)); do
    for child in $(pgrep -P "$maker" 2>/dev/null || true); do
      if [ "$(readlink "/proc/$child/exe" 2>/dev/null)" = "$sleeper" ]; then
        echo "$child" >"$dir/init.$host"
        return 0
      fi
    done
    sleep 0.05
  done
  fail "host $host did not start: $(cat "$dir/init.$host.log")"
}

up() {
  local dir=$1 shared=$2 owner=${KVT_HOSTS_OWNER:-$PPID}
  [ -d "$shared" ] || fail "no directory $shared"
  mkdir "$dir"
  sweep
  echo "kvtA$owner" >"$dir/netns.A"
  echo "kvtB$owner" >"$dir/netns.B"
  local na nb
  na=$(cat "$dir/netns.A")
  nb=$(cat "$dir/netns.B")
  ip netns add "$na"
  ip netns add "$nb"
  ip -n "$na" link add va type veth peer name vb netns "$nb"
  ip -n "$na" addr add "$addr_a/24" dev va
  ip -n "$nb" addr add "$addr_b/24" dev vb
  ip -n "$na" link set va up
  ip -n "$nb" link set vb up
  ip -n "$na" link set lo up
  ip -n "$nb" link set lo up
  start_host "$dir" A hosta
  start_host "$dir" B hostb

  mkdir -m 700 "$dir/keys"
  ssh-keygen -q -t ed25519 -N '' -f "$dir/keys/host" </dev/null
  ssh-keygen -q -t ed25519 -N '' -f "$dir/keys/client" </dev/null
  cp "$dir/keys/client.pub" "$dir/keys/authorized_keys"
  cat >"$dir/sshd_config" <<EOF
ListenAddress $addr_a
Port $port
HostKey $dir/keys/host
AuthorizedKeysFile $dir/keys/authorized_keys
PidFile $dir/sshd.pid
PermitRootLogin prohibit-password
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
Subsystem sftp /usr/lib/openssh/sftp-server
LogLevel ERROR
EOF
  on "$dir" A /usr/sbin/sshd -f "$dir/sshd_config" -E "$dir/sshd.log"
  cat >"$dir/ssh_config" <<EOF
Host *
  IdentityFile $dir/keys/client
  IdentitiesOnly yes
  StrictHostKeyChecking no
  UserKnownHostsFile /dev/null
  BatchMode yes
  LogLevel ERROR
  Port $port
  ServerAliveInterval 30
  ServerAliveCountMax 4
EOF
  local i
  for ((i = 0; i < 100; ++i)); do
    on "$dir" B ssh -F "$dir/ssh_config" "root@$addr_a" true </dev/null 2>/dev/null && break
    sleep 0.1
  done
  on "$dir" B sshfs -F "$dir/ssh_config" -o reconnect,cache=no,attr_timeout=0,entry_timeout=0,negative_timeout=0 \
    "root@$addr_a:$shared" "$shared" </dev/null
  on "$dir" B sh -c "grep -q ' $shared fuse.sshfs ' /proc/self/mounts" || fail "sshfs did not mount $shared on host B"
}

down() {
  local dir=$1 host pid ns
  [ -d "$dir" ] || return 0
  # Host B first: its end takes the sshfs mount with it.
  for host in B A; do
    if pid=$(init_of "$dir" "$host"); then
      kill -9 "$pid" 2>/dev/null || true
      while [ "$(ip netns identify "$pid" 2>/dev/null)" = "$(cat "$dir/netns.$host")" ]; do sleep 0.05; done
    fi
  done
  for host in B A; do
    if [ -f "$dir/netns.$host" ]; then
      ns=$(cat "$dir/netns.$host")
      ip netns pids "$ns" 2>/dev/null | xargs -r kill -9 2>/dev/null || true
      ip netns del "$ns" 2>/dev/null || true
    fi
  done
  rm -rf "$dir"
}

case ${1:-} in
  check) check ;;
  up) up "$2" "$3" ;;
  on)
    dir=$2 host=$3
    shift 3
    on "$dir" "$host" "$@"
    ;;
  down) down "$2" ;;
  *) fail "usage: $0 check | up DIR SHARED | on DIR A|B CMD... | down DIR" ;;
esac
