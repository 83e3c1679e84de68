program t; uses SysUtils, StrUtils, Math, DateUtils;
{$codepage utf8}
type
  TKind = (kNone, kSmall, kLarge);
  TEntry = record Name: String; Size: Int64; Kind: TKind; end;

const Threshold = 100;

var entries: array of TEntry; i, large: Int64; names: String;

function KindOf(size: Int64): TKind;
begin
  if size = 0 then Result := kNone
  else if size < Threshold then Result := kSmall
  else Result := kLarge;
end;

begin
  SetLength(entries, 4);
  entries[0].Name := 'leer'; entries[0].Size := 0;
  entries[1].Name := 'klein'; entries[1].Size := 12;
  entries[2].Name := 'groß'; entries[2].Size := 500;
  entries[3].Name := 'riesig'; entries[3].Size := 90000;
  large := 0; names := '';
  for i := 0 to High(entries) do
  begin
    entries[i].Kind := KindOf(entries[i].Size);
    case entries[i].Kind of
      kLarge:
        begin
          large := large + 1;
          names := names + entries[i].Name + ' ';
        end;
    end;
  end;
  try
    if large > 1 then raise Exception.Create(IntToStr(large) + ' große Einträge');
  except
    on E: Exception do WriteLn(E.Message);
  end;
  WriteLn(Trim(names));
end.
