{ Compiles the help project (.hhp) into its .chm, with its contents and its
  keyword index, with the chm units of Free Pascal. chmcmd of Free Pascal 3.2 writes each context number's page as the
  build machine's full path, which no help viewer finds inside the file; here
  the page is named as the file stores it.
  Usage: make_help PROJECT.hhp OUTPUT.chm }
program make_help;

{$mode objfpc}{$H+}

uses
  Classes, SysUtils, chmwriter, chmfilewriter;

type
  TSource = class
    Folder, Toc, Index: String;
    function Data(const DataName: String; out PathInChm: String; out FileName: String;
      var Stream: TStream): Boolean;
    procedure LastFile(Sender: TObject);
  end;

function TSource.Data(const DataName: String; out PathInChm: String; out FileName: String;
  var Stream: TStream): Boolean;
begin
  Result := False; // true would stop the compression
  TMemoryStream(Stream).LoadFromFile(Folder + DataName);
  FileName := ExtractFileName(DataName);
  PathInChm := '/' + ExtractFilePath(DataName);
end;

{ The contents (IsIndex false) or the index file, when the project names one. }
procedure AppendSitemap(Writer: TChmWriter; const Path: String; IsIndex: Boolean);
var
  sitemap: TFileStream;
begin
  sitemap := TFileStream.Create(Path, fmOpenRead or fmShareDenyWrite);
  try
    if IsIndex then
      Writer.AppendIndex(sitemap)
    else
      Writer.AppendTOC(sitemap);
  finally
    sitemap.Free;
  end;
end;

procedure TSource.LastFile(Sender: TObject);
begin
  if Toc <> '' then
    AppendSitemap(TChmWriter(Sender), Folder + Toc, False);
  if Index <> '' then
    AppendSitemap(TChmWriter(Sender), Folder + Index, True);
end;

var
  project: TChmProject;
  source: TSource;
  output: TFileStream;
  writer: TChmWriter;
  node: TChmContextNode;
  i: Integer;
begin
  if ParamCount <> 2 then
  begin
    WriteLn(StdErr, 'usage: make_help PROJECT.hhp OUTPUT.chm');
    Halt(2);
  end;
  project := TChmProject.Create;
  source := TSource.Create;
  try
    project.LoadFromHhp(ParamStr(1), False);
    source.Folder := project.ProjectDir;
    source.Toc := project.TableOfContentsFileName;
    source.Index := project.IndexFileName;
    output := TFileStream.Create(ParamStr(2), fmCreate);
    writer := TChmWriter.Create(output, True);
    try
      writer.OnGetFileData := @source.Data;
      writer.OnLastFile := @source.LastFile;
      writer.FilesToCompress.AddStrings(project.Files);
      writer.Title := project.Title;
      writer.DefaultPage := project.DefaultPage;
      writer.TocName := project.TableOfContentsFileName;
      writer.IndexName := project.IndexFileName;
      writer.LocaleID := $0409;
      if project.Windows.Count > 0 then
        writer.Windows := project.Windows;
      for i := 0 to project.Files.Count - 1 do
      begin
        node := TChmContextNode(project.Files.Objects[i]);
        if Assigned(node) and (node.ContextNumber <> 0) then
          writer.AddContext(node.ContextNumber, project.Files[i]);
      end;
      writer.Execute;
    finally
      writer.Free;
    end;
  except
    on e: Exception do
    begin
      WriteLn(StdErr, 'make_help: ', e.Message);
      DeleteFile(ParamStr(2));
      Halt(1);
    end;
  end;
end.
