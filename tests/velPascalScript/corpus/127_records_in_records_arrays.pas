program t; uses SysUtils, StrUtils, Math, DateUtils;
type
  TLine = record Name: String; Amount: Int64; end;
  TInvoice = record No: Int64; Lines: array of TLine; end;

var inv: TInvoice; i, sum: Int64;
begin
  inv.No := 7;
  SetLength(inv.Lines, 2);
  inv.Lines[0].Name := 'a'; inv.Lines[0].Amount := 300;
  inv.Lines[1].Name := 'b'; inv.Lines[1].Amount := 450;
  sum := 0;
  for i := 0 to High(inv.Lines) do sum := sum + inv.Lines[i].Amount;
  WriteLn(IntToStr(inv.No) + ': ' + IntToStr(sum));
end.
