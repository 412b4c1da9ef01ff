# Machines for the recipe tests that send work to other machines, made on
# this one: each a network namespace with its own address on a bridge and
# its own sshd, in a mount namespace of its own where it has its own home
# folder and /usr/local/bin (kezno installed there), and where the folder
# the recipe runs in is empty, so that only what the recipe sends reaches
# it. Sourced by check_parallel.sh after recipes.sh; needs root, iproute2,
# sshd, ssh and rsync.

# Why machines cannot be made here, or nothing if they can.
cluster_missing() {
  [ "$(id -u)" = 0 ] || { echo "making network namespaces needs root"; return; }
  for c in ip sshd ssh ssh-keygen rsync unshare; do
    command -v "$c" > /dev/null 2>&1 || [ -x "/usr/sbin/$c" ] || { echo "$c is not installed"; return; }
  done
  ip netns add "kzprobe$$" 2> /dev/null || { echo "network namespaces cannot be made here"; return; }
  ip netns del "kzprobe$$"
}

# The bridge and the client's key and ssh configuration, in $dir/cluster;
# the machines' addresses are 10.231.N.2 and on, this one 10.231.N.1.
# PRIVATE is the folder the machines see empty.
cluster_start() {  # PRIVATE
  private=$1
  c=$dir/cluster
  mkdir -p "$c"
  net=10.231.$(( $$ % 200 + 20 ))
  bridge=kzb$$
  ssh-keygen -q -t ed25519 -N '' -f "$c/host_key"
  ssh-keygen -q -t ed25519 -N '' -f "$c/user_key"
  ip link add "$bridge" type bridge
  ip link set "$bridge" up
  ip addr add "$net.1/24" dev "$bridge"
  cat > "$c/ssh_config" <<EOF
Host *
  User $(id -un)
  IdentityFile $c/user_key
  IdentitiesOnly yes
  StrictHostKeyChecking no
  UserKnownHostsFile /dev/null
  LogLevel ERROR
  BatchMode yes
  ConnectTimeout 1
  ServerAliveInterval 1
  ServerAliveCountMax 2
  ControlMaster auto
  ControlPath $c/ssh-%h
  ControlPersist 60
EOF
  machine_count=0
  trap 'cluster_stop; rm -rf "$dir"' EXIT
}

# A machine NAME with kezno (KEZNO) in its /usr/local/bin; with "no-rsync",
# rsync is hidden from it by an overlay that removes it from /usr/bin.
machine_add() {  # NAME KEZNO [no-rsync]
  machine_count=$(( machine_count + 1 ))
  m=$c/$1
  addr=$net.$(( machine_count + 1 ))
  mkdir -p "$m/home" "$m/bin" "$m/upper" "$m/work" "$m/empty"
  ln -s "$2" "$m/bin/kezno"
  cp "$c/user_key.pub" "$m/authorized_keys"
  echo "Host $1" >> "$c/ssh_config.hosts"
  echo "  HostName $addr" >> "$c/ssh_config.hosts"
  cat > "$m/sshd_config" <<EOF
ListenAddress $addr
HostKey $c/host_key
AuthorizedKeysFile $m/authorized_keys
PermitRootLogin prohibit-password
StrictModes no
UsePAM no
PasswordAuthentication no
KbdInteractiveAuthentication no
PidFile $m/sshd.pid
EOF
  ns=kz$$$1
  ip netns add "$ns"
  ip link add "kzv$$$machine_count" type veth peer name eth0 netns "$ns"
  ip link set "kzv$$$machine_count" master "$bridge" up
  ip netns exec "$ns" ip link set lo up
  ip netns exec "$ns" ip link set eth0 up
  ip netns exec "$ns" ip addr add "$addr/24" dev eth0
  hide=
  if [ "${3:-}" = no-rsync ]; then
    mknod "$m/upper/rsync" c 0 0  # a whiteout: the overlay has no rsync
    hide="mount -t overlay overlay -o lowerdir=/usr/bin,upperdir=$m/upper,workdir=$m/work /usr/bin &&"
  fi
  mkdir -p /run/sshd  # sshd's privilege separation folder, as its package makes it
  ip netns exec "$ns" unshare -m --propagation private sh -c "
    mount --bind '$m/home' '$HOME' && mount --bind '$m/bin' /usr/local/bin &&
    mount --bind '$m/empty' '$private' && $hide
    exec $(command -v sshd || echo /usr/sbin/sshd) -D -e -f '$m/sshd_config'" 2> "$m/sshd.log" &
  cat "$c/ssh_config.hosts" "$c/ssh_config" > "$c/ssh_config.all"
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    ssh -F "$c/ssh_config.all" "$1" true 2> /dev/null && return
    sleep 0.5
  done
  echo "machine $1 did not answer by ssh:"; cat "$m/sshd.log"; exit 1
}

# The way GNU parallel reaches machine NAME with SLOTS jobs at a time.
sshlogin() {  # SLOTS NAME
  echo "$1/ssh -F $c/ssh_config.all $2"
}

# Every process in namespace NS killed. One that ends by itself between
# being listed and being killed is gone as wanted: kill's failure for it
# is no failure here.
kill_all_in() {  # NS
  for pid in $(ip netns pids "$1"); do kill -9 "$pid" 2> /dev/null || true; done
}

# Machine NAME goes down: every process in it ends and its link goes away.
machine_down() {  # NAME
  ns=kz$$$1
  kill_all_in "$ns"
  ip netns exec "$ns" ip link set eth0 down
}

# What a machine's home folder holds after a run.
machine_home() {  # NAME
  (cd "$c/$1/home" && find . -mindepth 1 | sort)
}

cluster_stop() {
  for ns in $(ip netns list | awk -v p="kz$$" 'index($1, p) == 1 { print $1 }'); do
    kill_all_in "$ns"
    ip netns del "$ns"
  done
  for i in $(seq "${machine_count:-0}"); do ip link del "kzv$$$i" 2> /dev/null || true; done
  ip link del "kzb$$" 2> /dev/null || true
}
