# FlintMARLIN's daily steps (flintmarlin-admin daily) in every door
# directory under /var/lib/flintmarlin, each as its owner, soon after
# midnight, where systemd is not running. Under systemd enable
# flintmarlin-daily@.timer for each door directory instead
# (/usr/share/doc/flintmarlin/docs/admin.md).
5 0 * * *	root	[ -d /run/systemd/system ] || /usr/libexec/flintmarlin/flintmarlin-daily >/dev/null
