import js from '@eslint/js';
import reactHooks from 'eslint-plugin-react-hooks';
import globals from 'globals';
import tseslint from 'typescript-eslint';
import layers from './eslint/layering.js';

export default tseslint.config(
  {
    ignores: [
      'dist/',
      'dist-e2e/',
      'build/',
      'build-*/',
      'node_modules/',
      'standin/',
      'e2e/',
      'src/',
      'tools/',
      'scripts/',
    ],
  },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ['web/**/*.{ts,tsx}'],
    languageOptions: { globals: globals.browser },
    plugins: { 'react-hooks': reactHooks, layers },
    rules: {
      ...reactHooks.configs.recommended.rules,
      'layers/layering': 'error',
      'layers/no-cycle': 'error',
      // A component's classes are styled by the sheets it surely loads. The
      // known cases are styles still borrowed from, or overridden by, another
      // screen's sheet: each is to move into its own screen's or component's sheet.
      'layers/sheet-classes': [
        'error',
        {
          known: {
            // The home page's helper is moving these.
            'features/home/focus/graph/FocusGraphNodes.tsx': [
              'nodrag',
              // The canvas's own handle and link markup, styled by the canvas
              // package's sheet, which the graph loads (this rule reads web/ alone).
              'react-flow__handle',
            ],
            'features/home/focus/graph/FocusGraphLink.tsx': ['react-flow__edge-path'],
          },
        },
      ],
      '@typescript-eslint/no-unused-vars': [
        'error',
        { argsIgnorePattern: '^_', varsIgnorePattern: '^_' },
      ],
      '@typescript-eslint/consistent-type-imports': 'error',
    },
  },
  {
    files: ['*.{js,mjs,ts}', 'eslint/**/*.js', 'bench/**/*.mjs'],
    languageOptions: { globals: globals.node },
  },
);
