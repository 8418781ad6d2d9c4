// One watcher for the whole run: the copy the title room makes again on
// every lap goes at once.
if (instance_number(obj_soak) > 1) {
  instance_destroy();
  exit;
}
steps = 0;
