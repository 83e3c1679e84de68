program t; uses SysUtils, StrUtils, Math, DateUtils;
type
  TItem = record Name: String; Qty: Int64; end;

var items: array of TItem; i, total: Int64;
begin
  SetLength(items, 3);
  items[0].Name := 'a'; items[0].Qty := 2;
  items[1].Name := 'b'; items[1].Qty := 5;
  items[2].Name := 'c'; items[2].Qty := 11;
  total := 0;
  for i := 0 to 2 do total := total + items[i].Qty;
  WriteLn(IntToStr(total));
  WriteLn(items[1].Name);
end.
