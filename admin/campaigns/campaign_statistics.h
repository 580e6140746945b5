// The statistics page of one campaign or rotator: its last info, its last visit, and the search of
// its visits by time and by the kind's own criteria, with the results. The paid-to-click, -read
// and -surf pages and the rotators' page each describe what differs.
#pragma once
#include <string>
#include <vector>

#include "admin_forms.h"
#include "search_condition.h"
#include "campaign_page.h"

namespace kivo {

// A cell of the statistics tables: how it opens and what it holds.
using Statistics_Cell = Row_Cell;

// How a criterion's value is compared; a value that is not the whole number asked for finds
// nothing.
using Visit_Match = Value_Match;

// One criterion of the visit search after the time: a check box, its label and a text box (or a
// list of the choices), and how the column is compared.
struct Statistics_Criterion {
    Field Box;            // "SEARCH_BY_USER"
    Field Input;          // "USER_TO_SEARCH"
    const char* Column;   // "User"
    Visit_Match How;
    Html Label;           // after the box: " Search by User:<br>"
    std::vector<Html> Choices;  // the options of a list in place of the text box
};

// What one kind's statistics page shows of its own.
struct Statistics_View {
    std::vector<std::vector<Statistics_Cell>> Info;  // the "Last info" tables, each one row of cells
    std::vector<Html> Heads;                         // the heads of the visit columns
    std::vector<Html> Result_Heads;                  // the search results' heads; empty: Heads
    std::string Visits;            // the visits of this campaign: "SELECT ... WHERE <campaign>=<name>"
    std::string Search_Condition;  // what a search asks of every visit more: " AND Time>0"
    std::string From, To;          // the time search's bounds as the form offers them
    std::vector<Statistics_Criterion> Criteria;
    Cell_Lines Lines = Cell_Lines::Three;             // how the info and criteria cells are written
    Html Button_Open = "<p>", Button_Close = "</p><br>";  // around the search button
};

// The page for the campaign (or rotator) named by the page's variable, with the STATUS the list
// sent: the heading, the info, the last visit, the search form and, once sent, its results
// newest first, then the way back to the list.
void Write_Statistics(const Campaign_Page& page, const Statistics_View& view);

// The status cell of the info: "<name> status: " and the status word as the list showed it.
Html Status_Cell(const std::string& name, const std::string& status);

}  // namespace kivo
