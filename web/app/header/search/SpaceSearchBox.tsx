import Add from '@mui/icons-material/Add';
import OpenInNew from '@mui/icons-material/OpenInNew';
import Search from '@mui/icons-material/Search';
import Autocomplete from '@mui/material/Autocomplete';
import CircularProgress from '@mui/material/CircularProgress';
import InputAdornment from '@mui/material/InputAdornment';
import TextField from '@mui/material/TextField';
import { useState } from 'react';
import { createRow, type SpaceSearchOption } from './searchOptions';
import { spaceIcon } from './spaceIcon';

interface SpaceSearchBoxProps {
  value: string;
  onSearch: (text: string) => void;
  options: SpaceSearchOption[];
  onSelectOption: (option: SpaceSearchOption) => void;
  isLoading?: boolean;
}

/** The rows offered for the text: the given options, or the create row when there are none. */
export function shownOptions(
  value: string,
  options: SpaceSearchOption[],
  isLoading: boolean,
): SpaceSearchOption[] {
  if (options.length === 0 && value !== '' && !isLoading) return [createRow(value)];
  return options;
}

/** The header's search field: finds spaces as the user types and offers to create one. */
export function SpaceSearchBox({
  value,
  onSearch,
  options,
  onSelectOption,
  isLoading = false,
}: SpaceSearchBoxProps) {
  const [open, setOpen] = useState(false);
  const rows = shownOptions(value, options, isLoading);

  return (
    <Autocomplete<SpaceSearchOption, false, false, true>
      className="search-bar-autoComplete"
      freeSolo
      open={open && value !== ''}
      onOpen={() => setOpen(true)}
      onClose={() => setOpen(false)}
      options={rows}
      filterOptions={(all) => all}
      value={null}
      inputValue={value}
      loading={isLoading && options.length === 0}
      getOptionLabel={(option) => (typeof option === 'string' ? option : option.label)}
      getOptionKey={(option) => (typeof option === 'string' ? option : option.id)}
      onInputChange={(_event, text, reason) => {
        if (reason === 'input' || reason === 'clear') {
          onSearch(text);
          setOpen(true);
        }
      }}
      onChange={(_event, option) => {
        if (!option || typeof option === 'string') return;
        onSelectOption(option);
        onSearch('');
        setOpen(false);
      }}
      slotProps={{
        paper: { sx: { mt: '4px', borderRadius: '10px' } },
        listbox: { sx: { padding: '4px 16px', '& .MuiAutocomplete-option': { minHeight: 40 } } },
      }}
      renderOption={(props, option) => {
        const { key, ...rest } = props as typeof props & { key: string };
        if (option.type === 'create_space') {
          return (
            <li key={key} {...rest} className={`${rest.className ?? ''} search-create-row`}>
              <span className="search-create-row-icon">
                <Add sx={{ fontSize: 18, color: '#fff' }} />
              </span>
              <span className="search-create-row-label">{option.label}</span>
              <OpenInNew fontSize="small" sx={{ color: 'rgba(255, 255, 255, 0.45)' }} />
            </li>
          );
        }
        return (
          <li key={key} {...rest} className={`${rest.className ?? ''} search-space-row`}>
            {option.icon ?? spaceIcon}
            <span className="search-space-row-label">{option.label}</span>
            <OpenInNew fontSize="small" color="secondary" />
          </li>
        );
      }}
      renderInput={(params) => (
        <TextField
          {...params}
          size="small"
          variant="outlined"
          placeholder="Search or create space..."
          slotProps={{
            input: {
              ...params.InputProps,
              startAdornment: (
                <InputAdornment position="start">
                  <Search sx={{ color: 'rgba(255,255,255,0.7)' }} />
                </InputAdornment>
              ),
              endAdornment: (
                <>
                  {isLoading ? <CircularProgress color="inherit" size={20} /> : null}
                  {params.InputProps.endAdornment}
                </>
              ),
            },
          }}
        />
      )}
    />
  );
}
