program t; uses SysUtils, StrUtils, Math, DateUtils;
{$codepage utf8}
var balance: Int64;

procedure Deposit(amount: Int64);
begin
  if amount <= 0 then raise Exception.Create('Betrag ungültig');
  balance := balance + amount;
end;

begin
  balance := 0;
  Deposit(50);
  try
    Deposit(-1);
  except
    on E: Exception do WriteLn(E.Message);
  end;
  WriteLn(IntToStr(balance));
end.
