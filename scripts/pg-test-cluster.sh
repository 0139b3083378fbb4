#!/usr/bin/env bash
# A private PostgreSQL server for tests and benchmarks, known by a state folder STATE:
#   pg-test-cluster.sh start STATE [--durable]   make and start a new server; STATE/uri gets its URI
#   pg-test-cluster.sh stop STATE                stop it at once, as a crash would (-m immediate)
#   pg-test-cluster.sh restart STATE             start it again after a stop, on the same port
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

start_server() {
  local cluster="$1"
  as_owner "$bin/pg_ctl" -D "$cluster/data" -l "$cluster/server.log" -w -t 60 start \
    -o "-p $(cat "$cluster/port") -k $cluster -c listen_addresses=127.0.0.1 $(cat "$cluster/settings")" >/dev/null
}

remove_cluster() {
  if [ -f "$state/cluster" ]; then
    local cluster
    cluster="$(cat "$state/cluster")"
    as_owner "$bin/pg_ctl" -D "$cluster/data" -m immediate -w stop >/dev/null 2>&1 || true
    rm -rf "$cluster"
  fi
  rm -rf "$state"
}

case "$command" in
  start)
    remove_cluster
    mkdir -p "$state"
    cluster="$(mktemp -d /tmp/sklad-pg.XXXXXX)"
    echo "$cluster" >"$state/cluster"
    if [ "$(id -u)" -eq 0 ]; then chown postgres: "$cluster"; fi
    as_owner "$bin/initdb" -D "$cluster/data" -A trust -U sklad -E UTF8 --locale=C.UTF-8 --no-sync \
      >"$state/initdb.log"
    if [ "${3:-}" = "--durable" ]; then settings=""; else settings="-c fsync=off -c synchronous_commit=off"; fi
    echo "$settings" | as_owner tee "$cluster/settings" >/dev/null
    started=""
    for port in $(shuf -i 55432-59999 -n 20); do
      port_is_free "$port" || continue
      echo "$port" | as_owner tee "$cluster/port" >/dev/null
      if start_server "$cluster"; then
        started="$port"
        break
      fi
    done
    if [ -z "$started" ]; then
      echo "pg-test-cluster.sh: the server did not start; see $cluster/server.log" >&2
      exit 1
    fi
    as_owner "$bin/createdb" -h "$cluster" -p "$started" -U sklad sklad
    echo "postgresql://sklad@127.0.0.1:$started/sklad" >"$state/uri"
    ;;
  stop)
    as_owner "$bin/pg_ctl" -D "$(cat "$state/cluster")/data" -m immediate -w stop >/dev/null
    ;;
  restart)
    start_server "$(cat "$state/cluster")"
    ;;
  remove)
    remove_cluster
    ;;
  *)
    echo "usage: $0 start|stop|restart|remove STATE [--durable]" >&2
    exit 2
    ;;
esac
