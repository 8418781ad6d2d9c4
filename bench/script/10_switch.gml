// A state machine: one switch per step chooses the next state.
var st, i, n;
st = 0;
n = 0;
for (i = 0; i < 7000000; i += 1) {
  switch (st) {
    case 0:
      if (i mod 3 == 0) st = 1; else st = 2;
      break;
    case 1:
      n += 1;
      st = 3;
      break;
    case 2:
      n += 2;
      st = 4;
      break;
    case 3:
      if (i mod 7 == 0) st = 5; else st = 0;
      break;
    case 4:
      n -= 1;
      st = 0;
      break;
    case 5:
      n += 10;
      st = 6;
      break;
    default:
      st = 0;
      break;
  }
}
show_debug_message(string(n));
