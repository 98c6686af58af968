#!/bin/sh
# Runs its arguments inside a private network namespace in which the only interface is loopback,
# brought up. Nothing the command sends, not even a broadcast, can leave the machine.
#
#   run-netns.sh <program> [arguments...]
#
# The program's exit status is passed through. When no private namespace can be made (no root,
# no CAP_SYS_ADMIN and no unprivileged user namespaces), the script fails loudly and never runs
# the program in the machine's own network namespace.
#
# CTest uses it as the CROSSCOMPILING_EMULATOR of network tests, so GoogleTest's case discovery
# runs through it too.

set -u

me="run-netns.sh"

fail()
{
    echo "$me: $*" >&2
    echo "$me: refusing to run '$program' outside a private network namespace" >&2
    exit 125
}

if [ $# -eq 0 ]; then
    echo "usage: $me <program> [arguments...]" >&2
    exit 2
fi
program=$1

command -v unshare >/dev/null 2>&1 || fail "unshare not found (package util-linux)"

ip_tool=$(command -v ip 2>/dev/null || true)
for candidate in /usr/sbin/ip /sbin/ip /usr/bin/ip /bin/ip; do
    [ -n "$ip_tool" ] && break
    [ -x "$candidate" ] && ip_tool=$candidate
done
[ -n "$ip_tool" ] || fail "ip not found (package iproute2)"

host_netns=$(readlink /proc/self/ns/net) || fail "cannot read /proc/self/ns/net"

# Root (or CAP_SYS_ADMIN) unshares the network namespace directly; an ordinary user gets one
# inside a new user namespace, where it may bring loopback up.
if unshare --net true 2>/dev/null; then
    user_ns=""
elif unshare --map-root-user --net true 2>/dev/null; then
    user_ns="--map-root-user"
else
    reason=$(unshare --net true 2>&1)
    fail "cannot create a network namespace (${reason:-unshare failed}); run as root or enable unprivileged user namespaces"
fi

# The inner shell checks that it really is in a namespace of its own before starting the program.
exec unshare $user_ns --net sh -c '
    me=$1 host_netns=$2 ip_tool=$3
    shift 3
    if [ "$(readlink /proc/self/ns/net)" = "$host_netns" ]; then
        echo "$me: still in the host network namespace; refusing to run $1" >&2
        exit 125
    fi
    if ! "$ip_tool" link set lo up; then
        echo "$me: cannot bring the loopback interface up; refusing to run $1" >&2
        exit 125
    fi
    exec "$@"
' "$me" "$me" "$host_netns" "$ip_tool" "$@"
