#!/usr/bin/env bash
# A private PostgreSQL server for tests and benchmarks, known by a state folder STATE:
#   pg-test-cluster.sh start STATE [--durable [--shared-buffers SIZE [--huge-pages]]]
#                                                make and start a new server; STATE/uri gets its URI;
#                                                SIZE (such as 2GB) is its page cache, held in the
#                                                huge pages the machine has reserved with
#                                                --huge-pages
#   pg-test-cluster.sh start STATE --standby sync|async
#                                                a durable primary and a streaming standby of it,
#                                                replicating synchronously or not; STATE/uri gets
#                                                the address naming both, which leads to the one
#                                                that takes writes
#   pg-test-cluster.sh stop STATE                stop it (the primary) at once, as a crash would
#   pg-test-cluster.sh restart STATE             start it again after a stop, on the same port
#   pg-test-cluster.sh promote STATE             make the standby the primary
#   pg-test-cluster.sh remove STATE              stop it and delete it with STATE
# The server lives in a folder of its own under /tmp (its socket path must stay short), runs as a
# non-root account (postgres when run by root), listens on 127.0.0.1 and on a socket in its folder,
# on a free port, and trusts local connections: it holds nothing secret. Without --durable it
# skips syncing to disk, which tests of behaviour do not need.
set -euo pipefail
command="${1:-}"
state="$(realpath -m "${2:-}")"
bin="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)"
if [ -z "$bin" ]; then
  echo "pg-test-cluster.sh: PostgreSQL is not installed (scripts/install-deps.sh installs it)" >&2
  exit 1
fi

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

port_is_free() {
  ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

# Takes a free port for the cluster and starts it there.
start_on_free_port() {
  local cluster="$1"
  for port in $(shuf -i 55432-59999 -n 20); do
    port_is_free "$port" || continue
    echo "$port" | as_owner tee "$cluster/port" >/dev/null
    if start_server "$cluster"; then
      return 0
    fi
  done
  echo "pg-test-cluster.sh: the server did not start; see $cluster/server.log" >&2
  return 1
}

new_cluster_folder() {
  local cluster
  cluster="$(mktemp -d /tmp/sklad-pg.XXXXXX)"
  if [ "$(id -u)" -eq 0 ]; then chown postgres: "$cluster"; fi
  echo "$cluster"
}

sql() {
  local cluster="$1"
  shift
  as_owner "$bin/psql" -h "$cluster" -p "$(cat "$cluster/port")" -U sklad -d sklad -X -q -t -A -c "$1"
}

# A standby streaming from the primary in $cluster; with sync, the primary's commits wait until
# the standby has their log on its disk.
add_standby() {
  local cluster="$1" mode="$2" standby
  standby="$(new_cluster_folder)"
  echo "$standby" >"$state/standby"
  as_owner "$bin/pg_basebackup" -h "$cluster" -p "$(cat "$cluster/port")" -U sklad -D "$standby/data" -R -X stream -c fast \
    >"$state/basebackup.log" 2>&1
  echo "" | as_owner tee "$standby/settings" >/dev/null
  start_on_free_port "$standby"
  if [ "$mode" = "sync" ]; then
    sql "$cluster" "ALTER SYSTEM SET synchronous_standby_names = '*'" >/dev/null
    sql "$cluster" "SELECT pg_reload_conf()" >/dev/null
  fi
  local wanted="async"
  if [ "$mode" = "sync" ]; then wanted="sync"; fi
  for _ in $(seq 1 100); do
    if [ "$(sql "$cluster" "SELECT sync_state FROM pg_stat_replication")" = "$wanted" ]; then
      echo "postgresql://sklad@127.0.0.1:$(cat "$cluster/port"),127.0.0.1:$(cat "$standby/port")/sklad?target_session_attrs=read-write" \
        >"$state/uri"
      return 0
    fi
    sleep 0.1
  done
  echo "pg-test-cluster.sh: the standby did not start streaming; see $standby/server.log" >&2
  return 1
}

# Room for 200 sessions: the load test's fifty clerks beside the other tests that run meanwhile.
start_server() {
  local cluster="$1"
  as_owner "$bin/pg_ctl" -D "$cluster/data" -l "$cluster/server.log" -w -t 60 start \
    -o "-p $(cat "$cluster/port") -k $cluster -c listen_addresses=127.0.0.1 -c max_connections=200 $(cat "$cluster/settings")" >/dev/null
}

remove_cluster() {
  for part in cluster standby; do
    if [ -f "$state/$part" ]; then
      local cluster
      cluster="$(cat "$state/$part")"
      as_owner "$bin/pg_ctl" -D "$cluster/data" -m immediate -w stop >/dev/null 2>&1 || true
      rm -rf "$cluster"
    fi
  done
  rm -rf "$state"
}

case "$command" in
  start)
    remove_cluster
    mkdir -p "$state"
    cluster="$(new_cluster_folder)"
    echo "$cluster" >"$state/cluster"
    as_owner "$bin/initdb" -D "$cluster/data" -A trust -U sklad -E UTF8 --locale=C.UTF-8 --no-sync \
      >"$state/initdb.log"
    if [ -n "${3:-}" ]; then settings=""; else settings="-c fsync=off -c synchronous_commit=off"; fi
    if [ "${4:-}" = "--shared-buffers" ]; then settings="$settings -c shared_buffers=${5:?a size such as 2GB}"; fi
    if [ "${6:-}" = "--huge-pages" ]; then settings="$settings -c huge_pages=on"; fi
    echo "$settings" | as_owner tee "$cluster/settings" >/dev/null
    start_on_free_port "$cluster"
    port="$(cat "$cluster/port")"
    as_owner "$bin/createdb" -h "$cluster" -p "$port" -U sklad sklad
    # Made once: tests that create tables side by side would race to make it.
    as_owner "$bin/psql" -q -h "$cluster" -p "$port" -U sklad -d sklad -c "CREATE EXTENSION pg_trgm SCHEMA public" \
      >>"$state/initdb.log"
    echo "postgresql://sklad@127.0.0.1:$port/sklad" >"$state/uri"
    if [ "${3:-}" = "--standby" ]; then
      add_standby "$cluster" "${4:-sync}"
    fi
    ;;
  stop)
    as_owner "$bin/pg_ctl" -D "$(cat "$state/cluster")/data" -m immediate -w stop >/dev/null
    ;;
  restart)
    start_server "$(cat "$state/cluster")"
    ;;
  promote)
    as_owner "$bin/pg_ctl" -D "$(cat "$state/standby")/data" -w -t 60 promote >/dev/null
    ;;
  remove)
    remove_cluster
    ;;
  *)
    echo "usage: $0 start|stop|restart|promote|remove STATE [--durable [--shared-buffers SIZE] | --standby sync|async]" >&2
    exit 2
    ;;
esac
