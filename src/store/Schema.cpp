/*
 * Describes each table of the club's data: its fields, its index tags with their key expressions
 * and the tag made current on opening. It uses that description to lay down a new installation.
 * tableSpec looks a table up by name, ignoring case. createBlankInstallation checks that the
 * folder holds none of the tables, then creates each table with its tags and fixed rows, and
 * finally writes the pictures into RECURSOS.
 */
#include "store/Schema.h"

#include "store/TableAccess.h"

#include <filesystem>
#include <fstream>

namespace store {

const std::vector<TableSpec> &schema()
{
    // The list is a function-local static, built on the first call and shared for the rest of the
    // run. Its order is the order in which tables are created. Tables with no tags and an empty
    // default tag are read in record order.
    static const std::vector<TableSpec> kSchema = {
        {"Jugador",
         "Jugador.DBF",
         {{"INIC", 'C', 4, 0},
          {"NOMB", 'C', 30, 0},
          {"STAT", 'C', 1, 0},
          {"SEAS", 'N', 5, 0},
          {"FULS", 'D', 8, 0},
          {"PUGA", 'N', 7, 0},
          {"RATI", 'N', 9, 2}},
         {{"STAT", "Stat+Inic"}, {"INIC", "Inic"}},
         "INIC"},
        {"Juegos",
         "Juegos.DBF",
         {{"FECH", 'D', 8, 0},
          {"JUG1", 'C', 4, 0},
          {"JUG2", 'C', 4, 0},
          {"JUG3", 'C', 4, 0},
          {"JUG4", 'C', 4, 0},
          {"JSDT", 'N', 1, 0},
          {"JUST", 'L', 1, 0},
          {"IMGA", 'N', 6, 0},
          {"IMPE", 'N', 6, 0}},
         {{"FECH", "DTOS(Fech)"}},
         "FECH"},
        {"Ratings",
         "Ratings.DBF",
         {{"NJUG", 'C', 4, 0},
          {"FECH", 'D', 8, 0},
          {"NJUE", 'N', 5, 0},
          {"NSES", 'N', 5, 0},
          {"PBES", 'N', 6, 0},
          {"PGES", 'N', 10, 3},
          {"PATO", 'N', 12, 3},
          {"PPAR", 'N', 4, 0},
          {"PRAT", 'N', 10, 3},
          {"RATI", 'N', 10, 3}},
         {{"FECH", "NJug+DTOS(Fech)"}},
         "FECH"},
        {"IngEgrSe",
         "IngEgrSe.DBF",
         {{"FECH", 'D', 8, 0}, {"INIC", 'C', 4, 0}, {"OTIN", 'N', 7, 0}, {"OTEG", 'N', 7, 0}},
         {{"FECH", "DTOS(Fech)+Inic"}},
         "FECH"},
        {"CtasClub",
         "CtasClub.DBF",
         {{"FECH", 'D', 8, 0},
          {"CONC", 'C', 15, 0},
          {"CCON", 'C', 3, 0},
          {"CANT", 'N', 6, 2},
          {"INGR", 'N', 7, 0},
          {"EGRE", 'N', 7, 0},
          {"SLDO", 'N', 9, 0}},
         {{"FECH", "DTOS(Fech)+CCON"}},
         "FECH"},
        {"Concepto",
         "Concepto.DBF",
         {{"CLVE", 'C', 3, 0}, {"DESC", 'C', 30, 0}},
         {{"CLVE", "CLVE"}},
         "CLVE"},
        {"TorneosR",
         "TorneosR.DBF",
         {{"TORN", 'N', 4, 0},
          {"FECH", 'D', 8, 0},
          {"TIPO", 'C', 3, 0},
          {"NPAR", 'N', 2, 0},
          {"INSC", 'N', 6, 0},
          {"PRE1", 'N', 3, 0},
          {"PRE2", 'N', 3, 0},
          {"PRE3", 'N', 3, 0},
          {"IMPU", 'N', 3, 0}},
         {},
         ""},
        {"TorParti",
         "TorParti.DBF",
         {{"TORN", 'N', 4, 0},
          {"NJUG", 'C', 4, 0},
          {"RATI", 'N', 8, 3},
          {"ISUB", 'N', 6, 0},
          {"COMP", 'C', 4, 0},
          {"PADC", 'N', 3, 0},
          {"LUGT", 'N', 2, 0},
          {"DTAN", 'N', 6, 0}},
         {},
         ""},
        {"Parametr", "PARAMETR.DBF", {{"PARA", 'C', 60, 0}}, {}, ""},
        {"Textos", "Textos.DBF", {{"CLAV", 'C', 10, 0}, {"TEXT", 'M', 10, 0}}, {}, ""},
    };
    return kSchema;
}

const TableSpec *tableSpec(const std::string &name)
{
    // Both names are copied and upper-cased through unsigned char, so "jugador" and "JUGADOR" both
    // find "Jugador"; the lookup is a linear scan over the list.
    auto upper = [](std::string s) {
        for (char &c : s)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        return s;
    };
    for (const auto &t : schema())
        if (upper(t.name) == upper(name))
            return &t;
    return nullptr;
}

Status createBlankInstallation(const std::string &folderName, const PictureFiles &pictures)
{
    namespace fs = std::filesystem;
    // An empty name becomes "./", and "club" becomes "club/", so every later path is a plain
    // concatenation.
    std::string folder = folderName.empty() ? std::string("./") : folderName;
    if (folder.back() != '/')
        folder += '/';
    std::error_code ec;
    // create_directories succeeds when the folder already exists; the error_code overload reports
    // a failure instead of throwing.
    fs::create_directories(folder, ec);
    if (ec)
        return Status::ioError(folder, "cannot create the folder", ec.value());
    // Every table is looked for, through findFile, before any is created, so a refused folder gets
    // no new table files.
    for (const auto &t : schema())
        if (fileSystem().exists(findFile(folder, t.fileName)))
            return Status::invalidArgument("the folder " + folder + " already holds tables ("
                                           + t.fileName + ")");

    for (const auto &t : schema()) {
        const std::string path = folder + t.fileName;
        // Each table is created and then reopened exclusively to add its tags and fixed rows.
        STORE_RETURN_IF_ERROR(Table::create(fileSystem(), path, t.fields));
        TableOpenOptions exclusive;
        exclusive.exclusive = true;
        auto opened = Table::open(fileSystem(), path, exclusive);
        if (!opened)
            return opened.status();
        Table &table = **opened;
        // Tags are created in the order listed; the first is not made current by this step.
        for (const auto &tag : t.tags)
            STORE_RETURN_IF_ERROR(table.createTag(tag.name, tag.expression));
        // The fixed rows.
        if (t.name == "Jugador") {
            // The "XXXX" player row gets short key "|" and rating 500.
            STORE_RETURN_IF_ERROR(table.appendBlank());
            STORE_RETURN_IF_ERROR(table.setString(table.fieldIndex("INIC"), "XXXX"));
            STORE_RETURN_IF_ERROR(table.setString(table.fieldIndex("STAT"), "|"));
            STORE_RETURN_IF_ERROR(table.setNumber(table.fieldIndex("RATI"), 500));
        } else if (t.name == "Concepto") {
            STORE_RETURN_IF_ERROR(table.appendBlank());
            STORE_RETURN_IF_ERROR(table.setString(table.fieldIndex("CLVE"), "@@@"));
            STORE_RETURN_IF_ERROR(table.setString(table.fieldIndex("DESC"), "Impuestos"));
        } else if (t.name == "Parametr") {
            // Five blank records are laid down so that record 4, which CLTEDAT reads as the club
            // name, exists from the start.
            for (int i = 0; i < 5; ++i)
                STORE_RETURN_IF_ERROR(table.appendBlank());
        }
        // Commit comes before close so that the appended rows reach the file; an error here
        // returns with the tables made so far left in place.
        STORE_RETURN_IF_ERROR(table.commit());
        STORE_RETURN_IF_ERROR(table.close());
    }

    const std::string pictureFolder = folder + "RECURSOS/";
    // The picture folder is made only after all tables exist, so a failure here leaves a folder
    // that already holds tables.
    fs::create_directories(pictureFolder, ec);
    if (ec)
        return Status::ioError(pictureFolder, "cannot create the folder", ec.value());
    for (const auto &[name, bytes] : pictures) {
        // Each picture is written as binary under its map key, replacing any file of that name.
        std::ofstream out(pictureFolder + name, std::ios::binary);
        out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
        // The stream's state is checked once after the write, which also catches a file that could
        // not be opened.
        if (!out)
            return Status::ioError(pictureFolder + name, "cannot write the picture");
    }
    return Status::ok();
}

} // namespace store
